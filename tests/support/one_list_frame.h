#pragma once
// A frame's draw data made by hand from one draw list, as the toolkit makes it: anti-aliased
// fringes, its arc tessellation, one clip rectangle over the whole display.
#include <imgui.h>
#include <imgui_internal.h> // the draw lists' shared data

#include <functional>

namespace launcher::testing {

// A toolkit context whose draw lists tessellate as the window's do; the caller destroys it.
inline ImGuiContext* make_draw_list_context() {
    ImGuiContext* ctx = ImGui::CreateContext();
    ImDrawListSharedData* shared = ImGui::GetDrawListSharedData();
    shared->SetCircleTessellationMaxError(ImGui::GetStyle().CircleTessellationMaxError);
    shared->InitialFlags = ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedFill;
    return ctx;
}

// Draws `draw` into one list over `size` starting with `texture`, then hands `use` the frame's data.
template <class Use>
auto with_one_list_frame(ImVec2 size, ImVec2 scale, ImTextureID texture,
                         const std::function<void(ImDrawList&)>& draw, Use&& use) {
    ImDrawList list(ImGui::GetDrawListSharedData());
    list._ResetForNewFrame();
    list.PushClipRect(ImVec2(0, 0), size);
    list.PushTextureID(texture);
    draw(list);
    ImDrawList* lists[] = {&list};
    ImDrawData data;
    data.Valid = true;
    data.CmdLists = lists;
    data.CmdListsCount = 1;
    data.DisplayPos = ImVec2(0, 0);
    data.DisplaySize = size;
    data.FramebufferScale = scale;
    return use(data);
}

} // namespace launcher::testing
