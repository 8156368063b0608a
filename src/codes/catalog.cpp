/*
 * Runs the gift-code jobs against the bridge server and filters the preset catalogue for display.
 * A start function sets the opening status and hands the slot a job body, which makes sure the
 * bridge is up, sends one request, parses the reply and publishes the outcome in a single update.
 * Both slots write to one record, so the latest status shows whichever job set it. A failed job
 * changes only the status, leaving earlier presets and codes in place.
 */
#include "codes/catalog.h"

#include "core/job_log.h"
#include "core/text.h"

#include <fmt/format.h>

#include <utility>

namespace launcher {

namespace {

constexpr std::string_view BRIDGE_DOWN = "MixalBridgeServer could not start.";

void show_error(CodeCatalogState& s, std::string text) {
    s.status_is_error = true;
    s.status = std::move(text);
}

std::string request_started_text(const CodeRequest& r) {
    if (r.redeem) return fmt::format("DELIVERING  {} x{}  TO YOUR SAVE...", r.label, r.count);
    return fmt::format("GENERATING  {}  CODE(S) FOR  {}...", r.count, r.label);
}

// `codes` is how many codes the reply held; a redeem shows it beside the requested count, a
// generation shows it alone.
std::string request_done_text(const CodeRequest& r, std::size_t codes) {
    if (r.redeem) {
        return fmt::format("SENT!  {} x{}  redeemed to your save ({} code(s)) — check Gift Box in-game!",
                           r.label, r.count, codes);
    }
    return fmt::format("GENERATED {} VALID MXL-CODE(S) FOR  {}  — click COPY to redeem manually!", codes,
                       r.label);
}

} // namespace

std::vector<const CodePreset*> filter_presets(const std::vector<CodePreset>& presets,
                                              std::string_view category, std::string_view search) {
    // The pointers lead into `presets`, so they hold only while that vector is neither changed nor
    // destroyed.
    std::vector<const CodePreset*> out;
    if (search.empty()) {
        for (const CodePreset& p : presets)
            if (p.category == category) out.push_back(&p);
        return out;
    }
    const std::string q = fold_case(search);
    for (const CodePreset& p : presets) {
        // Formats the id into a buffer inside `id`, so the view below is good only within this
        // pass. A search for "12" finds ids 12, 112 and 3120 alike.
        const fmt::format_int id(p.id);
        if (contains_folded(p.label, q) || contains_folded(p.category, q) ||
            std::string_view(id.data(), id.size()).find(q) != std::string_view::npos) {
            out.push_back(&p);
        }
    }
    return out;
}

CodeJobInputs code_job_inputs(std::filesystem::path install_root, std::string apk_path,
                              const Endpoints& endpoints) {
    CodeJobInputs in;
    in.install_root = std::move(install_root);
    in.apk_path = std::move(apk_path);
    in.endpoints = endpoints;
    // `timeouts` is not set here and keeps the defaults of its type.
    in.bridge = bridge_start_options(endpoints);
    return in;
}

CodeSlots make_code_slots(const SharedCodeCatalog& record, const Repaint& repaint) {
    // One record behind two slots: each slot has its own running state, so a sync and a request
    // can overlap while a second job of the same kind is refused.
    return {CodesSlot(record, repaint), CodesSlot(record, repaint)};
}

CodesBusy codes_busy(const CodeSlots& jobs) {
    return {jobs.presets.running(), jobs.request.running()};
}

void sync_presets(const CodeJobInputs& inputs, const Task<CodeCatalogState>& task) {
    if (!ensure_bridge_server(inputs.install_root, inputs.apk_path, inputs.bridge)) {
        // The fixed text is used only when bridge_start_problem has no specific cause to give.
        const std::string why = bridge_start_problem(inputs.apk_path).value_or(std::string(BRIDGE_DOWN));
        task.publish([&](CodeCatalogState& s) { show_error(s, why); });
        return;
    }
    const Result<std::string> reply = request_presets(inputs.endpoints, inputs.timeouts);
    // A failed request is carried over only so that `parsed` has a value; the publish step tests
    // `reply` first, so it is reported as a bridge error and not as a parse error.
    Result<PresetCatalogReply> parsed =
        reply ? read_preset_catalog_reply(*reply) : fail<PresetCatalogReply>(reply.error());
    task.publish([&](CodeCatalogState& s) {
        if (!reply) return show_error(s, "Bridge error: " + reply.error());
        if (!parsed) return show_error(s, "Preset parse error: " + parsed.error());
        s.status_is_error = false;
        s.status =
            fmt::format("TALIRON GENERATOR READY  •  {} OFFICIAL PRESETS LOADED", parsed->presets.size());
        // Moved last, because the status line above still needs the size of the list.
        s.presets = std::move(parsed->presets);
    });
}

void run_code_request(const CodeJobInputs& inputs, const CodeRequest& request,
                      const Task<CodeCatalogState>& task) {
    if (!ensure_bridge_server(inputs.install_root, inputs.apk_path, inputs.bridge)) {
        const std::string why = bridge_start_problem(inputs.apk_path).value_or(std::string(BRIDGE_DOWN));
        task.publish([&](CodeCatalogState& s) { show_error(s, why); });
        return;
    }
    const Result<std::string> reply =
        request_codes(inputs.endpoints, request.preset_id, request.count, request.redeem, inputs.timeouts);
    Result<GeneratedCodesReply> parsed =
        reply ? read_generated_codes_reply(*reply) : fail<GeneratedCodesReply>(reply.error());
    task.publish([&](CodeCatalogState& s) {
        if (!reply) return show_error(s, "Request failed: " + reply.error());
        // An unreadable reply and a readable one with `ok` false end in the same message, and both
        // return before the previous batch is replaced.
        if (!parsed || !parsed->ok)
            return show_error(s, "Generator returned an error. Ensure your save slot exists.");
        // Swaps in a new list instead of editing the old one, so a snapshot still holding the
        // previous batch stays valid.
        s.generated = make_code_batch(std::move(parsed->codes));
        s.status_is_error = false;
        s.status = request_done_text(request, s.generated->size());
    });
}

namespace {

// A gift-code job's end line, read from its record once the job is done.
std::function<void()> log_end_of(std::string job, const SharedCodeCatalog& record) {
    // The status is read when the callback runs, not when it is built, so the log gets the text
    // the record holds at that moment.
    return [job = std::move(job), record] {
        const CodeCatalogState end = record.snapshot();
        log_job_end(job, end.status, end.status_is_error);
    };
}

} // namespace

bool start_preset_sync(CodesSlot& slot, CodeJobInputs inputs) {
    return slot
        .try_start(
            [](CodeCatalogState& s) {
                s.status_is_error = false;
                s.status = "Connecting to local MixalBridgeServer...";
            },
            [inputs = std::move(inputs), task = slot.task()] {
                log_job_start("gift-code catalogue");
                sync_presets(inputs, task);
            },
            log_end_of("gift-code catalogue", slot.record()))
        .started();
}

bool start_code_request(CodesSlot& slot, CodeJobInputs inputs, CodeRequest request) {
    // Both texts are built before try_start because creating the job's closure moves `request`
    // away, and the status lambda, which only holds references, runs after that.
    const std::string started = request_started_text(request);
    const std::string job = request.redeem ? "gift-code delivery" : "gift-code generation";
    return slot
        .try_start(
            [&](CodeCatalogState& s) {
                s.status_is_error = false;
                s.status = started;
            },
            [inputs = std::move(inputs), request = std::move(request), task = slot.task(), job] {
                // The preset and the count; the codes themselves never reach the log.
                log_job_start(
                    job, fmt::format("preset {}, {} x{}", request.preset_id, request.label, request.count));
                run_code_request(inputs, request, task);
            },
            log_end_of(job, slot.record()))
        .started();
}

} // namespace launcher
