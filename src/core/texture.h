#pragma once
// An image on the GPU as the features hold it: the toolkit's texture id (an opaque pointer) and its
// size. Only the widget kit makes and draws them; everything else only keeps and hands them on.
namespace launcher {

struct Texture {
    void* id = nullptr;
    int width = 0;
    int height = 0;
};

} // namespace launcher
