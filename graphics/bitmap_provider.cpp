/*
 * Turns an image name into a bitmap: the name is resolved to a resource or to a path under a root,
 * its stream is loaded into memory, and the codecs of one chain are tried until one yields a
 * bitmap. The constructor fills the chains before it publishes the object through a static pointer
 * and three setters, and the destructor withdraws it from them. The theme lookup at the end works
 * through that static pointer, so it needs a live instance.
 */
#include "graphics/bitmap_provider.h"

#include <new>

#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/text_convert.h"
#include "basic/wide_path.h"
#include "filesys/file_helpers.h"
#include "filesys/file_info.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/memory_image_stream.h"
#include "filesys/stream_codes.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/gui.h"
#include "graphics/image_names.h"
#include "graphics/sprite_loading.h"
#include "kvcore/interface/director_phase.h"
#include "kvcore/interface/iresource_manager.h"
#include "kvcore/interface/service_ref.h"

DEFINE_INTERFACE_NAME(BITMAP_PROVIDER)

namespace {

BITMAP_PROVIDER* g_instance = nullptr;

// The text after the last ".", or empty.
std::u16string ExtensionOf(const WSTRING& name) {
    // Null text is replaced by an empty literal, since a string must not be built from a null
    // pointer.
    const std::u16string text(name.GetText() ? name.GetText() : u"", static_cast<size_t>(name.GetLength()));
    // "icon.v2.bmp" gives "bmp". A name without a dot gives an empty extension, for which the
    // constructor registers no chain, so Load falls back to sniffing. Letter case is kept.
    const size_t dot = text.rfind(u'.');
    return dot == std::u16string::npos ? std::u16string() : text.substr(dot + 1);
}

// A stream over the named file or resource; null when it does not resolve
// or open.
FILE_STREAM* OpenImage(const WSTRING& name) {
    FILESYS_ROOT* root = nullptr;
    WSTRING path;
    // True means that the path names a resource for the resource manager. On false the path
    // belongs to the root that was filled in, and a root still null means that the name did not
    // resolve.
    if (ResolveImagePath(name, &root, path)) {
        SERVICE_REF<IRESOURCE_MANAGER> resources;
        return resources.Acquire() ? resources->Resolve(WideToLatin1(path)) : nullptr;
    }
    if (root == nullptr) return nullptr;
    return root->Open(WidePathToUtf8(path), OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, false);
}

class BITMAP_PROVIDER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new (std::nothrow) BITMAP_PROVIDER(); }
};

// Must stay above the registration that takes its address: objects of one source file are
// initialised in the order of their definitions.
BITMAP_PROVIDER_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &BITMAP_PROVIDER::NAME(), "BITMAP_PROVIDER");

HOOK_REGISTRATION g_startHook(PHASE_CONFIG_READY, &CreateBitmapProviderAtConfigReady, nullptr, 100);

}  // namespace

void CreateBitmapProviderAtConfigReady(void*) {
    SERVICE_REF<BITMAP_PROVIDER> provider;
    provider.Acquire();
}

BITMAP_PROVIDER::BITMAP_PROVIDER() {
    Register(u"bmp", std::unique_ptr<IMAGE_CODEC>(new BMP_CODEC()));
    // The order of these two calls is the order of decoding. BMP_CODEC refuses any file whose
    // compression field is not 0, and Load then offers the same file to this second codec.
    Register(u"bmp", std::unique_ptr<IMAGE_CODEC>(new RLE_CODEC()));
    Register(u"rle", std::unique_ptr<IMAGE_CODEC>(new RLE_CODEC()));
    Register(u"jpg", std::unique_ptr<IMAGE_CODEC>(new JPEG_CODEC()));
    Register(u"jpeg", std::unique_ptr<IMAGE_CODEC>(new JPEG_CODEC()));
    // Published after the chains are filled, so that whoever reaches the object through these
    // pointers finds its codecs in place.
    g_instance = this;
    SetBitmapProvider(this);
    SetSpriteDescriptionLoader(this);
    SetSpriteImageOpener(this);
}

BITMAP_PROVIDER::~BITMAP_PROVIDER() {
    // Each slot is cleared only while it still holds this object, which leaves a provider
    // installed later untouched.
    if (GetBitmapProvider() == this) SetBitmapProvider(nullptr);
    if (GetSpriteDescriptionLoader() == this) SetSpriteDescriptionLoader(nullptr);
    if (GetSpriteImageOpener() == this) SetSpriteImageOpener(nullptr);
    if (g_instance == this) g_instance = nullptr;
}

BITMAP_PROVIDER* BITMAP_PROVIDER::GetInstance() { return g_instance; }

bool BITMAP_PROVIDER::OpenNamedImage(LAYER_SPRITE* sprite, const WSTRING& name) {
    return OpenSpriteImage(sprite, name);
}

bool BITMAP_PROVIDER::IsDoubled() { return IsUiDoubleSize(); }

void BITMAP_PROVIDER::Register(const std::u16string& extension, std::unique_ptr<IMAGE_CODEC> codec) {
    // The lookup creates an empty slot for a new extension, and the codec then becomes the head of
    // that chain. For a known extension it is appended, so earlier registrations are tried first.
    std::unique_ptr<IMAGE_CODEC>& chain = codecs_[extension];
    if (chain) {
        chain->Append(std::move(codec));
    } else {
        chain = std::move(codec);
    }
}

IMAGE_CODEC* BITMAP_PROVIDER::GetChain(const std::u16string& extension) const {
    auto found = codecs_.find(extension);
    return found == codecs_.end() ? nullptr : found->second.get();
}

std::unique_ptr<KVBITMAP> BITMAP_PROVIDER::Load(const WSTRING& name, uint32_t flags) {
    FILE_STREAM* opened = OpenImage(name);
    if (opened == nullptr) return nullptr;
    // Fetched before the stream is handed to the loader, because the failure message needs the
    // name and the opened stream is not touched after that call.
    const WSTRING streamName = opened->GetName();
    std::unique_ptr<FILE_STREAM> stream(MEMORY_IMAGE_STREAM::Load(opened));
    if (!stream) {
        LOG(main, 3, "BITMAP_PROVIDER::Load() failed to load bitmap %s",
            WideToUtf8(streamName.GetText() ? streamName.GetText() : u"").GetText());
        return nullptr;
    }
    IMAGE_CODEC* chain = GetChain(ExtensionOf(name));
    // Sniffing is only for extensions without a chain; a file with a known one stays with that
    // chain even if its content differs. The map is sorted, so the built-in chains are asked in
    // the order bmp, jpeg, jpg, rle, and the first to accept wins.
    if (chain == nullptr) {
        for (const auto& entry : codecs_) {
            if (entry.second->Sniff(*stream)) {
                chain = entry.second.get();
                break;
            }
        }
    }
    std::unique_ptr<KVBITMAP> bitmap;
    for (IMAGE_CODEC* codec = chain; codec != nullptr; codec = codec->GetNext()) {
        // A codec that fails may leave a partly filled bitmap behind, as BMP_CODEC does when it
        // meets damage in the rows, so each attempt starts from null. With no chain at all the
        // loop does not run and the answer is null.
        bitmap.reset();
        if (codec->Decode(bitmap, flags, *stream) && bitmap) {
            // Hue bits of zero leave the bitmap's own hue as it is.
            if (flags & image_load::HUE_MASK) bitmap->SetHue(static_cast<int8_t>(flags & image_load::HUE_MASK));
            return bitmap;
        }
    }
    return nullptr;
}

bool BITMAP_PROVIDER::FileExists(const WSTRING& name) {
    FILESYS_ROOT* root = nullptr;
    WSTRING path;
    if (ResolveImagePath(name, &root, path)) {
        SERVICE_REF<IRESOURCE_MANAGER> resources;
        return resources.Acquire() && resources->Exists(WideToLatin1(path));
    }
    if (root == nullptr) return false;
    // Only the presence of the record matters; the smart pointer frees it on return.
    std::unique_ptr<FILE_INFO> info(root->GetFileInfo(WidePathToUtf8(path), -1));
    return info != nullptr;
}

SPRITE_IMAGE_PTR BITMAP_PROVIDER::LoadDescription(FILESYS_ROOT* root, const WSTRING& name, uint32_t flags) {
    return SPRITE_IMAGE_CACHE::LoadDescription(root, name, flags);
}

namespace {

// Has the form ThemeSearch expects of its callback. The sprite is not used, which is why
// ThemeFileExists can pass null for it.
bool TryFileExists(IMAGE_NAME& name, LAYER_SPRITE*) {
    BITMAP_PROVIDER* provider = BITMAP_PROVIDER::GetInstance();
    return provider != nullptr && provider->FileExists(name.name);
}

}  // namespace

bool ThemeFileExists(const WSTRING& name) {
    IMAGE_NAME record = ParseImageName(name, false);
    return ThemeSearch(nullptr, record, &TryFileExists);
}
