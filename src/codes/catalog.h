#pragma once
// The launcher's copy of the bridge server's gift-code catalogue, and the two jobs that talk to the
// bridge about it: the catalogue sync and the code request (generate, or redeem into the save).
#include "codes/code_replies.h"
#include "core/endpoints.h"
#include "core/task.h"
#include "processes/bridge_client.h"
#include "processes/bridge_start.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

// A batch of codes, never changed once published: the frame's copy of the record shares it instead
// of copying every code, and a new batch is a new list.
using CodeBatch = std::shared_ptr<const std::vector<std::string>>;
inline CodeBatch make_code_batch(std::vector<std::string> codes = {}) {
    return std::make_shared<const std::vector<std::string>>(std::move(codes));
}

struct CodeCatalogState {
    std::vector<CodePreset> presets;         // in the bridge server's order
    CodeBatch generated = make_code_batch(); // codes of the last successful request; never null
    std::string status = "Synchronizing Taliron Gift Code catalog...";
    bool status_is_error = false;
};

inline void record_failed(CodeCatalogState& state, std::string text) {
    state.status = std::move(text);
    state.status_is_error = true;
}
using SharedCodeCatalog = Shared<CodeCatalogState>;
using CodesSlot = TaskSlot<CodeCatalogState>;

// The gift-code jobs share one record; each kind runs at most once at a time.
struct CodeSlots {
    CodesSlot presets; // the catalogue sync
    CodesSlot request; // a generate or redeem request
};
CodeSlots make_code_slots(const SharedCodeCatalog& record, const Repaint& repaint);

// Which of the gift-code jobs run, as one frame saw it.
struct CodesBusy {
    bool presets_loading = false;
    bool generating = false;
};
CodesBusy codes_busy(const CodeSlots& jobs);

// Display order. A preset belongs to the category whose label equals its `category` exactly; one
// that matches none is found only by searching.
inline constexpr std::array<std::string_view, 15> CODE_CATEGORIES = {
    "Diamond Cubes",
    "Mixal Points",
    "Tickets & Items",
    "Value packs",
    "Characters",
    "Weapons",
    "Armor",
    "Rings",
    "Ring abilities",
    "Limit-break materials",
    "Enhancement materials",
    "Vigil and elemental keys",
    "General Imaginariums",
    "Home outfits",
    "Customization songs",
};

// An empty search gives the presets of `category`; otherwise the presets of every category whose
// label or category (lower-cased) or decimal id contains the lower-cased search. Catalogue order.
std::vector<const CodePreset*> filter_presets(const std::vector<CodePreset>& presets,
                                              std::string_view category, std::string_view search);

// What a gift-code job needs besides its record: the bridge server's start-up and address.
struct CodeJobInputs {
    std::filesystem::path install_root;
    std::string apk_path; // the setting as it was when the job started
    Endpoints endpoints;  // the bridge's address
    BridgeStartOptions bridge;
    BridgeTimeouts timeouts;
};
// Product timings; the bridge address of `endpoints`.
CodeJobInputs code_job_inputs(std::filesystem::path install_root, std::string apk_path,
                              const Endpoints& endpoints);

struct CodeRequest {
    std::int32_t preset_id = 0;
    std::string label; // shown in the status texts as it is
    std::uint32_t count = 1;
    bool redeem = false; // deliver straight into the save instead of generating codes to copy
    bool operator==(const CodeRequest&) const = default;
};

// The job bodies, callable on any thread. Each reads the bridge's whole reply before it takes the
// record's lock, so the window's per-frame copy never waits on the network.
void sync_presets(const CodeJobInputs& inputs, const Task<CodeCatalogState>& task);
void run_code_request(const CodeJobInputs& inputs, const CodeRequest& request,
                      const Task<CodeCatalogState>& task);

// Main thread: start the job unless one of its kind runs, with the record's status set first; true
// when it started.
bool start_preset_sync(CodesSlot& slot, CodeJobInputs inputs);
bool start_code_request(CodesSlot& slot, CodeJobInputs inputs, CodeRequest request);

} // namespace launcher
