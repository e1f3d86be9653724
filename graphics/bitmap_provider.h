// BITMAP_PROVIDER: the service that turns image names into bitmaps. It owns
// the codec chains by file extension ("bmp": BMP then run-length; "rle";
// "jpg" and "jpeg": JPEG), reads a named file or resource whole, decodes it
// with the chain of its extension (an extension without a chain is
// sniffed; extensions compare exactly) and applies the hue of the load
// flags. While it lives it is the bitmap cache's provider and the
// sprite-image cache's description reader and the sprites' image opener;
// a start-up hook at ConfigReady
// makes it. Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "graphics/core/bitmap_provider.h"
#include "graphics/core/sprite_image_cache.h"
#include "graphics/core/sprite_image_opener.h"
#include "graphics/image_codec.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class BITMAP_PROVIDER : public SERVICE_OBJECT, public IBITMAP_PROVIDER, public ISPRITE_DESCRIPTION_LOADER,
                        public ISPRITE_IMAGE_OPENER {
public:
    static const INTERFACE_NAME& NAME();

    // Builds the codec chains and installs itself.
    BITMAP_PROVIDER();
    // Uninstalls itself; the chains go with it.
    ~BITMAP_PROVIDER() override;

    // The decoded bitmap of the name, or null: a name that does not
    // resolve, a file that does not open, one that cannot be read
    // ("BITMAP_PROVIDER::Load() failed to load bitmap %s") or one no codec
    // decodes.
    std::unique_ptr<KVBITMAP> Load(const WSTRING& name, uint32_t flags) override;
    // Whether the named file or resource exists.
    bool FileExists(const WSTRING& name);
    SPRITE_IMAGE_PTR LoadDescription(FILESYS_ROOT* root, const WSTRING& name, uint32_t flags) override;
    // OpenSpriteImage; the UI's double size.
    bool OpenNamedImage(LAYER_SPRITE* sprite, const WSTRING& name) override;
    bool IsDoubled() override;

    // Appends the codec to the chain of the extension.
    void Register(const std::u16string& extension, std::unique_ptr<IMAGE_CODEC> codec);
    // The chain of the extension, or null.
    IMAGE_CODEC* GetChain(const std::u16string& extension) const;

    // The instance that lives, or null.
    static BITMAP_PROVIDER* GetInstance();

private:
    std::map<std::u16string, std::unique_ptr<IMAGE_CODEC>> codecs_;
};

// The start-up hook (ConfigReady, order 100): looks the provider up once,
// so that it exists before the first image is asked for; the repository
// keeps it until it releases all services.
void CreateBitmapProviderAtConfigReady(void*);
