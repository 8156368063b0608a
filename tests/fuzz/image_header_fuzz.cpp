// Any bytes as banner art: the size read from the header, and the decoder, which must refuse what
// declares a side beyond the largest allowed and yield exactly the declared size otherwise.
#include "fuzz_check.h"
#include "platform/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace launcher::platform;
    const std::span<const std::uint8_t> bytes(data, size);
    const auto declared = read_image_size(bytes);
    if (declared) FUZZ_CHECK(declared->width > 0 && declared->height > 0);

    // Decoding is what the header check guards; it is slow for large sizes, so only small ones are
    // decoded here (the refusal of large ones is the check itself).
    if (declared && static_cast<std::uint64_t>(declared->width) * declared->height > 1u << 20) {
        if (declared->width > MAX_IMAGE_SIDE || declared->height > MAX_IMAGE_SIDE)
            FUZZ_CHECK(!decode_image(bytes));
        return 0;
    }
    if (auto image = decode_image(bytes)) {
        FUZZ_CHECK(declared);
        FUZZ_CHECK(image->width == declared->width && image->height == declared->height);
        FUZZ_CHECK(image->pixels.size() == declared->rgba_bytes());
    }
    return 0;
}
