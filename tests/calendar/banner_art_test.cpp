// Banner art: the GUI thread's side driven frame by frame as the window would, the fetch jobs on
// their own threads against the fake website.
#include "calendar/banner_art_cache.h"
#include "calendar/calendar_requests.h"
#include "core/embedded_assets.h"
#include "core/install_paths.h"
#include "support/calendar_fixture.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <thread>

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::FakeReply;

// Replies are registered and requests counted under this path, so both sides of a test must go
// through it with the same bare name: "a" becomes "/calendar/art/a.webp".
std::string art_path(const std::string& name) {
    return "/calendar/art/" + name + ".webp";
}

// The zero bytes go after the image, which stays whole at the front, so only the length changes. A
// size below the image's own would cut it instead.
std::string padded(std::string image, std::size_t size) {
    image.resize(size, '\0');
    return image;
}

// The test's own thread plays the GUI thread: it calls frame(), which drains the queue, pumps the
// cache and asks for art, while fetch jobs run beside it. Uploads are counted in a plain int
// because they happen while that thread drains the queue; posted is atomic because jobs raise it
// from their own threads.
class BannerArtTest : public ::testing::Test {
  protected:
    testing::TempDir root;
    testing::FakeWebHost site;
    BannerArtCache cache;
    int uploads = 0;
    // The queue's callback holds its own reference, so the counter stays valid even if the queue
    // outlives the fixture.
    std::shared_ptr<std::atomic<int>> posted = std::make_shared<std::atomic<int>>(0);

    BannerArtTest() {
        cache.cache_dir = banner_cache_dir(root.path());
        cache.endpoints = site.endpoints();
        // The callback runs when a job posts work, which lets a test wait for a finished decode
        // without draining the queue.
        cache.main_thread = std::make_shared<MainThreadQueue>([posted = posted] { ++*posted; });
        // Stands in for the GPU upload. The checks inside hold for each test that uploads: the
        // texture name starts with "cal_art_" and the image has a width.
        cache.upload = [this](const std::string& name, const platform::RgbaImage& image) {
            EXPECT_EQ(name.rfind("cal_art_", 0), 0u);
            EXPECT_GT(image.width, 0);
            Texture t;
            // The id is the running upload count, raised before use, so the first texture gets 1
            // and no id is null.
            t.id = reinterpret_cast<void*>(static_cast<std::uintptr_t>(++uploads));
            t.width = image.width;
            t.height = image.height;
            return std::optional<Texture>(t);
        };
    }

    // Tests seed and inspect files through art_cache_file, so they need not know how a name maps
    // to a file.
    fs::path cached(const std::string& name) const { return art_cache_file(cache.cache_dir, name); }

    // One frame: the main-thread queue's work, the pump, then every visible card asking for its art.
    void frame(const std::vector<std::string>& names) {
        // Draining first turns art decoded since the last frame into textures, so the banner_art
        // calls below can already return them. The pump comes before those calls so that finished
        // fetches are dealt with before new ones are asked for.
        cache.main_thread->drain();
        pump_banner_art(cache);
        // A name listed twice is asked for twice in the same frame, as two cards sharing one
        // picture would do.
        for (const std::string& n : names)
            banner_art(cache, n);
    }
    // Frames until `done` holds; false after a few seconds.
    bool frames_until(const std::vector<std::string>& names, const std::function<bool()>& done) {
        // A steady clock keeps the limit independent of changes to the system time. The condition
        // is tested before the clock and before a frame is run, so one that already holds returns
        // true with no frame at all.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            frame(names);
            // The pause gives the job threads time to work instead of spinning through frames.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
};

// Twelve names are wanted at once, but only MAX_ART_FETCHES may be under way. The stalled replies
// keep those fetches open, so the limit can be checked at rest instead of in passing.
TEST_F(BannerArtTest, TenFetchesAtOnceTheRestOnLaterFrames) {
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
        names.push_back("art_7_" + std::to_string(i));
        // The index goes into the picture, so the cached files can be told apart at the end and a
        // mix-up between names would show.
        FakeReply r{200, testing::webp_image(68, 24, i), "image/webp"};
        r.stall = true;
        site.reply(art_path(names.back()), r);
    }
    frame(names);
    // This set is filled by banner_art on the calling thread, so it can be checked at once. The
    // requests reach the site from the job threads and have to be waited for.
    EXPECT_EQ(cache.requested.size(), MAX_ART_FETCHES);
    ASSERT_TRUE(frames_until(names, [&] { return site.requests().size() == MAX_ART_FETCHES; }));
    // With every place still taken, one more frame must not start the two names left over.
    frame(names);
    EXPECT_EQ(cache.requested.size(), MAX_ART_FETCHES);
    EXPECT_EQ(site.requests().size(), MAX_ART_FETCHES);

    // Once replies flow, places come free and later frames start the remaining names, because the
    // cards go on asking in each frame.
    site.release_stalled();
    ASSERT_TRUE(frames_until(names, [&] { return cache.textures.size() == names.size(); }));
    EXPECT_TRUE(cache.requested.empty());
    EXPECT_EQ(uploads, 12);
    for (const std::string& n : names) {
        EXPECT_EQ(site.requests_to(art_path(n)).size(), 1u) << n;
        // "art_7_" is six characters long, so substr(6) of "art_7_11" gives 11, the index the
        // picture was made with.
        EXPECT_EQ(testing::read_file(cached(n)), testing::webp_image(68, 24, std::stoi(n.substr(6)))) << n;
    }
    EXPECT_EQ(cache.textures.at("art_7_3").width, 68);
}

// 38 bytes that would have the decoder take 1 GiB: refused from the header, served or cached alike,
// and a later opening of the window refuses the cached copy again instead of decoding it.
TEST_F(BannerArtTest, ArtDeclaringAHugeSizeFailsWithoutBeingDecoded) {
    // 16383 × 16383 pixels at 4 bytes each come to 1,073,610,756 bytes, just under 1 GiB.
    const std::string huge = testing::webp_declaring(16383, 16383);
    // The site has no reply for this name, so asking there could not rescue it: it has to end
    // among the failed.
    testing::write_file(cached("cached_huge"), huge);
    site.reply(art_path("served_huge"), {200, huge, "image/webp"});
    // An ordinary picture runs alongside as a control. With one upload in total, neither huge one
    // can have reached the upload step.
    site.reply(art_path("fine"), {200, testing::webp_image(), "image/webp"});
    const std::vector<std::string> names = {"cached_huge", "served_huge", "fine"};
    ASSERT_TRUE(frames_until(names, [&] { return cache.textures.size() == 1 && cache.failed.size() == 2; }));
    EXPECT_TRUE(cache.textures.contains("fine"));
    EXPECT_TRUE(cache.failed.contains("cached_huge"));
    EXPECT_TRUE(cache.failed.contains("served_huge"));
    EXPECT_EQ(uploads, 1);
}

// One batch covers each way a name can end. Eleven different names are asked for, "shared" twice:
// six become textures and five fail. The counts of requests, uploads and files are then checked
// against that split.
TEST_F(BannerArtTest, CacheFilesFailuresAndSharedNames) {
    const std::string webp = testing::webp_image();
    // The site has no reply for "on_disk", so it can become ready only from its cache file; the
    // table below expects no request for it.
    testing::write_file(cached("on_disk"), webp);
    // A cache file of zero bytes counts as no usable copy: the name is fetched once and the file
    // replaced.
    testing::write_file(cached("empty"), "");
    // Left by an older launcher that cached whatever came: asked for again and replaced.
    testing::write_file(cached("corrupt"), "not an image");
    site.reply(art_path("empty"), {200, webp, "image/webp"});
    site.reply(art_path("corrupt"), {200, webp, "image/webp"});
    site.reply(art_path("shared"), {200, webp, "image/webp"});
    // The PNG is served under the type image/webp and is still accepted and cached byte for byte,
    // so the declared type does not decide how the bytes are read.
    const auto png = assets::banner_png();
    site.reply(art_path("png"), {200, std::string(png.begin(), png.end()), "image/webp"});
    // Status 200 alone is not enough: an empty body, a web page and half a picture each end as
    // failures.
    site.reply(art_path("blank"), {200, "", "image/webp"});
    site.reply(art_path("portal"), {200, "<html>Sign in to the hotel network</html>", "text/html"});
    site.reply(art_path("cut_off"), {200, webp.substr(0, webp.size() / 2), "image/webp"});
    // A real image padded to the cap is taken; one byte more is refused before it is decoded.
    site.reply(art_path("at_cap"), {200, padded(webp, MAX_BANNER_ART_BYTES), "image/webp"});
    site.reply(art_path("huge"), {200, padded(webp, MAX_BANNER_ART_BYTES + 1), "image/webp"});
    // "missing" is not on the site: 404.
    const std::vector<std::string> names = {"on_disk", "empty", "corrupt", "missing", "blank", "shared",
                                            "shared",  "png",   "portal",  "cut_off", "huge",  "at_cap"};
    const std::vector<std::string> ready = {"on_disk", "empty", "corrupt", "shared", "png", "at_cap"};
    const std::vector<std::string> failed = {"missing", "blank", "portal", "cut_off", "huge"};
    // The wait compares only how many names ended each way; the loops after it check which ones.
    ASSERT_TRUE(frames_until(names, [&] {
        return cache.textures.size() == ready.size() && cache.failed.size() == failed.size();
    }));
    for (const std::string& n : ready) {
        EXPECT_TRUE(cache.textures.contains(n)) << n;
        EXPECT_TRUE(fs::exists(cached(n))) << n;
    }
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole binary files into the log.
    EXPECT_TRUE(testing::read_file(cached("corrupt")) == webp);
    EXPECT_TRUE(testing::read_file(cached("png")) == std::string(png.begin(), png.end()));
    EXPECT_EQ(fs::file_size(cached("at_cap")), MAX_BANNER_ART_BYTES);
    for (const std::string& n : failed) {
        EXPECT_TRUE(banner_art_failed(cache, n)) << n;
        EXPECT_FALSE(fs::exists(cached(n))) << n; // nothing that failed is cached
    }
    EXPECT_FALSE(banner_art_failed(cache, "on_disk"));
    EXPECT_TRUE(cache.requested.empty());

    // Failed names are not asked for again frame by frame...
    for (int i = 0; i < 20; ++i)
        frame(names);
    // Expected number of requests per name since the start of the test. "shared" is expected once
    // although each frame asks for it twice.
    struct Expect {
        const char* name;
        std::size_t requests;
    };
    for (const Expect& e : {Expect{"on_disk", 0},
                            {"empty", 1},
                            {"corrupt", 1},
                            {"missing", 1},
                            {"blank", 1},
                            {"shared", 1},
                            {"png", 1},
                            {"portal", 1},
                            {"cut_off", 1},
                            {"huge", 1},
                            {"at_cap", 1}}) {
        EXPECT_EQ(site.requests_to(art_path(e.name)).size(), e.requests) << e.name;
    }
    EXPECT_EQ(uploads, static_cast<int>(ready.size()));
    // Counting the directory's entries also catches leftovers under names this test does not know.
    // Six files must remain, one per ready name.
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(cache.cache_dir))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left.size(), ready.size()); // no temporary files

    // ...but once per opening of the window: the portal is gone now, the site is still missing one.
    site.reply(art_path("portal"), {200, webp, "image/webp"});
    // The failures are forgotten at once, before a frame runs. The other four are fetched again
    // and fail again, so the failed count settles at 4.
    retry_failed_banner_art(cache);
    EXPECT_FALSE(banner_art_failed(cache, "portal"));
    ASSERT_TRUE(frames_until(names, [&] {
        return cache.textures.contains("portal") && cache.failed.size() == failed.size() - 1;
    }));
    // A second failure must be remembered like the first: "missing" stays at two requests however
    // many frames follow.
    for (int i = 0; i < 20; ++i)
        frame(names);
    EXPECT_EQ(site.requests_to(art_path("portal")).size(), 2u);
    EXPECT_EQ(site.requests_to(art_path("missing")).size(), 2u);
    EXPECT_EQ(site.requests_to(art_path("on_disk")).size(), 0u);
    EXPECT_TRUE(testing::read_file(cached("portal")) == webp);
}

// Each of these would be 64 MB of pixels: the card keeps 680 × 240 of it.
TEST_F(BannerArtTest, HugeArtIsKeptAtTheSizeACardDrawsIt) {
    // One flat colour compresses well enough for the file to pass the byte cap. The assertion
    // after it matters: a larger file would be refused for its length and no scaling would be
    // tested.
    const std::string png = testing::png_of_one_colour(4000, 4000);
    ASSERT_LT(png.size(), MAX_BANNER_ART_BYTES);
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
        names.push_back("zeros_" + std::to_string(i));
        site.reply(art_path(names.back()), {200, png, "image/webp"});
    }
    // The thirteenth picture comes from disk, so the reduction is checked for both sources.
    testing::write_file(cached("cached_zeros"), png);
    names.push_back("cached_zeros");
    ASSERT_TRUE(frames_until(names, [&] { return cache.textures.size() == names.size(); }));
    for (const std::string& n : names) {
        EXPECT_EQ(cache.textures.at(n).width, BANNER_ART_SIZE.width) << n;
        EXPECT_EQ(cache.textures.at(n).height, BANNER_ART_SIZE.height) << n;
    }
    // At 680 × 240 × 4 = 652,800 bytes each, the thirteen textures take 8,486,400 bytes instead of
    // 832 million.
    EXPECT_EQ(banner_art_kept_bytes(cache), names.size() * BANNER_ART_SIZE.rgba_bytes());
    EXPECT_TRUE(testing::read_file(cached("zeros_0")) == png) << "the file is cached as served";
}

// Past its budget the cache lets go of the art drawn longest ago, never of what the last frame drew,
// and brings it back from the disk cache when it is shown again.
TEST_F(BannerArtTest, KeptTexturesStayWithinTheirBudget) {
    auto released = std::make_shared<std::vector<Texture>>();
    cache.release = [released](const Texture& t) { released->push_back(t); };
    // A 68 × 24 picture takes 6,528 bytes, so the limit is 19,584 while all five need 32,640.
    const std::uint64_t one = 68 * 24 * 4;
    cache.kept_limit = 3 * one;
    const std::vector<std::string> names = {"a0", "a1", "a2", "a3", "a4"};
    for (const std::string& n : names)
        site.reply(art_path(n), {200, testing::webp_image(), "image/webp"});
    ASSERT_TRUE(frames_until(names, [&] { return cache.textures.size() == names.size(); }));
    // Drawing all five again keeps each of them in use, so nothing may be released although the
    // limit is passed.
    frame(names);
    EXPECT_EQ(cache.textures.size(), 5u) << "all five are on screen";
    EXPECT_TRUE(released->empty());

    // Two frames are needed: the pump runs before the cards ask, so in the first it still sees a
    // last frame that drew all five. Only the second finds three names unused.
    frame({"a1", "a4"});
    frame({"a1", "a4"});
    EXPECT_LE(banner_art_kept_bytes(cache), cache.kept_limit);
    EXPECT_EQ(cache.textures.size(), 3u);
    EXPECT_EQ(released->size(), 2u);
    EXPECT_TRUE(cache.textures.contains("a1"));
    EXPECT_TRUE(cache.textures.contains("a4"));

    // One of a0, a2 and a3 still fits beside a1 and a4. The test does not fix which one, so it
    // looks up a released name instead of naming it.
    std::string gone;
    for (const std::string& n : names)
        if (!cache.textures.contains(n) && gone.empty()) gone = n;
    ASSERT_FALSE(gone.empty());
    // The returning texture is a fourth, so the idle one has to go for the limit to hold again.
    ASSERT_TRUE(frames_until({gone, "a1", "a4"}, [&] { return cache.textures.contains(gone); }));
    EXPECT_TRUE(cache.textures.contains("a1"));
    EXPECT_TRUE(cache.textures.contains("a4"));
    EXPECT_LE(banner_art_kept_bytes(cache), cache.kept_limit);
    for (const std::string& n : names)
        EXPECT_EQ(site.requests_to(art_path(n)).size(), 1u) << n << ": shown again from the disk cache";
}

TEST_F(BannerArtTest, RetryWhileAFailureIsNotYetPumpedStillFetchesAgain) {
    // The job has failed, but no frame has taken the name out of the shared set yet.
    frame({"gone"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // No frame may run here, since its pump would take the failure in. The guard from lock() lives
    // only for the condition, so the job can take the lock between two looks.
    while (!cache.fetch_states.lock()->contains("gone"))
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    ASSERT_TRUE(cache.requested.contains("gone"));
    // Retrying has to drop the name from both places. A failure left in the shared set would be
    // taken in by the next frame and block the new fetch.
    retry_failed_banner_art(cache);
    EXPECT_FALSE(cache.requested.contains("gone"));
    site.reply(art_path("gone"), {200, testing::webp_image(), "image/webp"});
    ASSERT_TRUE(frames_until({"gone"}, [&] { return cache.textures.contains("gone"); }));
    // One request met the 404, the other the picture registered after the retry.
    EXPECT_EQ(site.requests_to(art_path("gone")).size(), 2u);
}

TEST_F(BannerArtTest, TexturesAreMadeWhenTheFrameRunsTheQueue) {
    site.reply(art_path("a"), {200, testing::webp_image(), "image/webp"});
    // Called directly instead of through frame(), which would drain the queue and hide the state
    // under test.
    banner_art(cache, "a");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (*posted == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(*posted, 1);
    // Decoded and queued, but until the GUI thread runs the queue nothing is drawn or uploaded.
    EXPECT_EQ(banner_art(cache, "a"), nullptr);
    EXPECT_EQ(uploads, 0);
    cache.main_thread->drain();
    const Texture* t = banner_art(cache, "a");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->id, reinterpret_cast<void*>(std::uintptr_t{1}));
    // Three calls to banner_art, before, during and after the decode, led to a single request.
    EXPECT_EQ(site.requests_to(art_path("a")).size(), 1u);
}

// The names cover path separators, parent and current directory, an empty name, a drive prefix,
// device names that Windows reserves even with an extension, and a control character.
TEST_F(BannerArtTest, NamesThatAreNoPlainFileNameFailWithoutATrace) {
    const std::vector<std::string> names = {"..\\x", "a\\b", "a/b", "../x",    "..",  ".",
                                            "",      "C:x",  "CON", "nul.txt", "a\nb"};
    for (int i = 0; i < 5; ++i)
        frame(names);
    EXPECT_TRUE(cache.requested.empty());
    // The job refuses them too, should one ever be started.
    for (const std::string& n : names)
        fetch_banner_art_job(
            cache.cache_dir, n, [](ArtResult) { ADD_FAILURE(); },
            Task<ArtNames>{cache.fetch_states, {}, {}, {}}, cache.endpoints);
    // The jobs ran on this thread, so their results are already there: eleven different names,
    // eleven entries, and no call to the callback that would have delivered art.
    EXPECT_EQ(cache.fetch_states.lock()->size(), names.size());
    EXPECT_TRUE(site.requests().empty());
    // Nothing may appear anywhere under the root, not even the cache directory.
    EXPECT_TRUE(fs::is_empty(root.path()));
    // The rule is not plain ASCII: accents, spaces, a leading dot and two dots inside a name are
    // all allowed.
    for (const char* plain : {"art_01", "Ré 7", "x..y", ".hidden"})
        EXPECT_TRUE(is_plain_art_name(plain)) << plain;
}

} // namespace
} // namespace launcher
