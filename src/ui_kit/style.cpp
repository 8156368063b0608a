/*
 * Rebuilds the whole style from the toolkit's dark values, then overrides roundings, borders and
 * part of the palette. Two local helpers turn channels of 0..255 into the 0..1 floats that the
 * colour table holds. Colours not listed keep their dark-theme value.
 */
#include "ui_kit/style.h"

namespace launcher::ui_kit {

namespace {

// All three channels are equal, so gray(27) is about 0.106 in each, opaque unless `a` is given.
ImVec4 gray(int g, int a = 255) {
    return ImVec4(g / 255.0f, g / 255.0f, g / 255.0f, a / 255.0f);
}
ImVec4 rgb(int r, int g, int b, int a = 255) {
    return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}

} // namespace

void apply_base_style(ImGuiStyle& style) {
    // Starting from a fresh style drops whatever was set on it before, so repeated calls give the
    // same result and a window's own changes must come after this call.
    style = ImGuiStyle();
    ImGui::StyleColorsDark(&style);

    style.WindowRounding = 12.0f; // the dark theme has 6
    style.WindowBorderSize = 1.0f;
    style.ChildRounding = 2.0f;
    style.FrameRounding = 2.0f;
    style.PopupRounding = 6.0f;
    style.GrabRounding = 2.0f;
    style.ScrollbarRounding = 6.0f;
    style.TabRounding = 2.0f;
    style.FrameBorderSize = 0.0f;
    style.PopupBorderSize = 1.0f;

    ImVec4* c = style.Colors;
    c[ImGuiCol_Text] = gray(140);
    c[ImGuiCol_TextDisabled] = gray(100);
    c[ImGuiCol_WindowBg] = gray(27);
    c[ImGuiCol_ChildBg] = rgb(0, 0, 0, 0); // panels are transparent
    c[ImGuiCol_PopupBg] = gray(27);
    c[ImGuiCol_Border] = gray(60);
    c[ImGuiCol_BorderShadow] = rgb(0, 0, 0, 96);
    c[ImGuiCol_FrameBg] = gray(10); // text fields
    c[ImGuiCol_FrameBgHovered] = gray(70);
    c[ImGuiCol_FrameBgActive] = gray(55);
    c[ImGuiCol_Button] = gray(60);
    c[ImGuiCol_ButtonHovered] = gray(70);
    c[ImGuiCol_ButtonActive] = gray(55);
    c[ImGuiCol_Header] = rgb(0, 92, 128);
    c[ImGuiCol_HeaderHovered] = gray(70);
    c[ImGuiCol_HeaderActive] = gray(55);
    c[ImGuiCol_SliderGrab] = gray(180);
    c[ImGuiCol_SliderGrabActive] = gray(255);
    c[ImGuiCol_CheckMark] = rgb(192, 222, 255);
    c[ImGuiCol_TextSelectedBg] = rgb(0, 92, 128);
    c[ImGuiCol_NavHighlight] = rgb(192, 222, 255);
    c[ImGuiCol_ScrollbarBg] = rgb(0, 0, 0, 0);
    c[ImGuiCol_ScrollbarGrab] = gray(60);
    c[ImGuiCol_ScrollbarGrabHovered] = gray(70);
    c[ImGuiCol_ScrollbarGrabActive] = gray(55);
    c[ImGuiCol_Separator] = gray(60);
    // Alpha 96 of 255 darkens what lies behind a modal by about 38%.
    c[ImGuiCol_ModalWindowDimBg] = rgb(0, 0, 0, 96);
}

} // namespace launcher::ui_kit
