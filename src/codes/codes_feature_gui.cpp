#include "codes/codes_feature.h"

#include "core/desktop_services.h"

namespace launcher {

namespace {

CodeJobInputs inputs_of(const InstallContext& install) {
    return code_job_inputs(install.root, install.config.apk_path, install.endpoints);
}

} // namespace

void CodesFeature::open(FeatureContext& ctx) {
    start_preset_sync(slots.presets, inputs_of(ctx.install));
}

void CodesFeature::draw_window(const FrameView& frame, const ClickSink<CodesClick>& clicks) {
    const CodeCatalogState shown = catalog.snapshot();
    for (CodesClick& c :
         draw_codes_window(window, shown, codes_busy(slots), frame.screen, frame.t, frame.escape_pressed))
        clicks(std::move(c));
}

bool CodesFeature::perform(const CodesClick& click, FeatureContext& ctx) {
    const InstallContext& install = ctx.install;
    DesktopServices& desktop = ctx.desktop;
    switch (click.action) {
    case CodesAction::Close:
        return false;
    case CodesAction::Request:
        start_code_request(slots.request, inputs_of(install), click.request);
        break;
    case CodesAction::Copy:
        if (desktop.set_clipboard) desktop.set_clipboard(click.clipboard);
        break;
    }
    return true;
}

} // namespace launcher
