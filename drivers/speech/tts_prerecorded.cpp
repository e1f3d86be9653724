/*
 * Turns a sentence into a list of opened sound files and plays them in order on the speech queue.
 * LoadVariants prepares the table of numbered variants, from the preload entry or from a directory
 * scan. Say then has Walk split the text, find a file for each word or marked phrase and fill the
 * queue; IsSayable makes the same walk without one. Each file played reports to OnFileDone, and a
 * counter decides when DeliverSayEnd tells the controller. The engine lock covers the variants and
 * the walk, not the playing.
 */
#include "drivers/speech/tts_prerecorded.h"

#include <cstring>

#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/string_list.h"
#include "basic/text_convert.h"
#include "config/config_getters.h"
#include "drivers/speech/external_content.h"
#include "drivers/speech/sound_lock.h"
#include "drivers/speech/speech_random.h"
#include "drivers/speech/speech_request.h"
#include "filesys/buffered_reader.h"
#include "filesys/file_stream.h"
#include "filesys/rootdir.h"
#include "filesys/stream_codes.h"
#include "kvcore/interface/ipreloadmanager.h"
#include "kvcore/interface/itts_controller.h"
#include "kvcore/interface/voice_package.h"

namespace {

class TTS_PRERECORDED_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new TTS_PRERECORDED(); }
};

TTS_PRERECORDED_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &ITTS_ENGINE::NAME(), "TTS_PRERECORDED",
                                 IMPL_RELEASE_UNREFERENCED | 2);

const char* const VARIANTS_ENTRY = "random_voice";

// Extensions in the order they are tried, with their sound kinds.
struct EXTENSION {
    const char16_t* text;
    int32_t kind;
};
const EXTENSION EXTENSIONS[] = {
    {u".ogg", SOUND_SYSTEM::SOUND_KIND_OGG_VORBIS},
    {u".wav", SOUND_SYSTEM::SOUND_KIND_WAV},
    {u".spx", SOUND_SYSTEM::SOUND_KIND_SPEEX},
};

constexpr char16_t FULLWIDTH_TILDE = 65374;
constexpr char16_t FULLWIDTH_MACRON = 65507;
// Where a phrase of external content splits into parts.
const char16_t PART_SEPARATORS[] = {65294, 12539, 65288, 65289, u'(', u')', 0};


// The first of "<base>.ogg", ".wav", ".spx" that opens in the directory.
bool OpenFirst(ROOTDIR* directory, const WSTRING& base, std::unique_ptr<FILE_STREAM>* stream, int32_t* kind) {
    if (!directory) return false;
    // The order settles ties: for the base "audio/left" with both an ogg and a wav file present,
    // "audio/left.ogg" is opened and the wav file is never tried.
    for (const EXTENSION& extension : EXTENSIONS) {
        const CSTRING path = WideToUtf8(ConcatWStringText(base, extension.text));
        stream->reset(directory->Open(path, OPEN_READ, OPEN_EXISTING_DISPOSITION));
        if (*stream) {
            *kind = extension.kind;
            return true;
        }
    }
    return false;
}

}  // namespace

TTS_PRERECORDED::TTS_PRERECORDED() : TTS_ENGINE_BASE(1) {
    assertPhraseSayable_ = GetConfigBool("voice", "assert_phrase_sayable", false);
    soundGraph_.Acquire();
}

void TTS_PRERECORDED::GetVoiceInfo(WSTRING* out) {
    if (out) *out = WSTRING();
}

void TTS_PRERECORDED::GetEngineName(WSTRING* out) {
    if (out) *out = WSTRING::ConstructFromNarrow(ENGINE_NAME, static_cast<int32_t>(std::strlen(ENGINE_NAME)));
}

void TTS_PRERECORDED::GetEngineNames(std::map<uint32_t, WSTRING>* names) {
    // The single engine name goes under key 0, replacing what the map held there.
    if (names) GetEngineName(&(*names)[0]);
}

void TTS_PRERECORDED::Stop() {
    if (soundGraph_) soundGraph_->Stop(SOUND_SYSTEM::SPEECH_QUEUE);
}

// --- Variants ---

bool TTS_PRERECORDED::LoadVariants(VOICE_PACKAGE* voice) {
    std::lock_guard<std::recursive_mutex> guard(engineLock_);
    variants_.Clear();
    hasVariants_ = false;
    if (!voice || !voice->HasRandomVariants()) return true;
    if (debugHelper_) debugHelper_->BeginFileTime();
    // The directory scan runs only when the preload entry gives nothing, since || stops at the
    // first success.
    const bool result = ReadVariantsCache(*voice) || ScanVariants(*voice);
    if (debugHelper_) debugHelper_->EndFileTime();
    return result;
}

bool TTS_PRERECORDED::ReadVariantsCache(VOICE_PACKAGE& voice) {
    SERVICE_REF<IPRELOADMANAGER> preload;
    if (!preload.Acquire()) return false;
    // The entry is addressed by a key computed from the voice; ScanVariants writes under the same
    // key, so both must go on using VoiceKey.
    const HASH128 key = PHRASE_VARIANTS::VoiceKey(voice);
    std::unique_ptr<BUFFERED_READER> reader(
        preload->OpenForRead(CSTRING::ConstructLiteral(VARIANTS_ENTRY), reinterpret_cast<const uint8_t*>(&key)));
    if (!reader) return false;
    hasVariants_ = variants_.ReadCache(*reader);
    return hasVariants_;
}

bool TTS_PRERECORDED::ScanVariants(VOICE_PACKAGE& voice) {
    // Drops whatever an unsuccessful cache read may have left in the table.
    variants_.Clear();
    ROOTDIR* root = voice.GetContentRoot();
    std::unique_ptr<DIR_LISTING> files(
        root ? root->ListFiles(CSTRING::ConstructLiteral("audio"), CSTRING::ConstructLiteral("*")) : nullptr);
    if (files) {
        for (const auto& file : *files) {
            const WSTRING& name = file.second.name;
            // Cuts at the last dot only, so "left.1.ogg" is entered as "left.1"; a name without a
            // dot is entered whole.
            const int32_t dot = name.ReverseFindChar(u'.');
            variants_.AddFileTitle(dot >= 0 ? name.Left(dot) : name);
        }
    }
    // With no titles found hasVariants_ stays false, and FindPhraseFile goes on using the plain
    // word as the file title.
    if (variants_.IsEmpty()) return false;
    // From here the scanned table is in use. The result returned below tells whether the preload
    // entry was written as well.
    hasVariants_ = true;
    SERVICE_REF<IPRELOADMANAGER> preload;
    if (!preload.Acquire()) return false;
    const HASH128 key = PHRASE_VARIANTS::VoiceKey(voice);
    std::unique_ptr<STREAM_HOLDER> holder(
        preload->OpenForWrite(CSTRING::ConstructLiteral(VARIANTS_ENTRY), reinterpret_cast<const uint8_t*>(&key)));
    return holder && holder->GetStream() && variants_.WriteCache(*holder->GetStream());
}

// --- Sentences ---

bool TTS_PRERECORDED::FindPhraseFile(const WSTRING& word, bool choose, QUEUED* found) {
    WSTRING name = word;
    name.MakeLower();
    // The name is already in lower case here. Without a variants table it is used directly, so
    // "Left" leads to "audio/left" and then the extensions.
    if (hasVariants_) name = choose ? variants_.Choose(name, SpeechRandom()) : variants_.FirstVariant(name);
    ROOTDIR* root = voice_ ? voice_->GetContentRoot() : nullptr;
    return OpenFirst(root, ConcatTextWString(u"audio/", name), &found->stream, &found->kind);
}

bool TTS_PRERECORDED::FindExternalOnce(const WSTRING& phrase, ROOTDIR* archive, QUEUED* found) {
    const CSTRING path = ExternalContentPath(phrase);
    if (OpenFirst(archive, Utf8ToWString(path.GetText(), path.GetLength()), &found->stream, &found->kind)) {
        return true;
    }
    // A second try makes sense only if the replacement changes something, so a phrase without the
    // fullwidth tilde fails here.
    if (phrase.FindChar(FULLWIDTH_TILDE) < 0) return false;
    WSTRING macron = phrase;
    for (int32_t i = 0; i < macron.GetLength(); ++i) {
        // One character replaces one character, so the length and the loop index stay valid.
        if (macron.GetText()[i] == FULLWIDTH_TILDE) macron.SetAt(i, FULLWIDTH_MACRON);
    }
    const CSTRING macronPath = ExternalContentPath(macron);
    return OpenFirst(archive, Utf8ToWString(macronPath.GetText(), macronPath.GetLength()), &found->stream,
                     &found->kind);
}

bool TTS_PRERECORDED::FindExternal(const WSTRING& phrase, ROOTDIR* archive, std::vector<QUEUED>* found) {
    QUEUED whole;
    if (FindExternalOnce(phrase, archive, &whole)) {
        found->push_back(std::move(whole));
        return true;
    }
    // The whole phrase was not found, so it is cut at the separators: "Main(North)" is looked up
    // as "Main" and then "North".
    WSTRINGLIST parts(phrase.GetText(), PART_SEPARATORS, 6, false, false, true);
    if (parts.GetCount() == 0) return false;
    // Parts are gathered aside first, so a missing part leaves the caller's list as it was, and
    // the streams already opened close with this vector.
    std::vector<QUEUED> partFiles;
    for (int32_t i = 0; i < parts.GetCount(); ++i) {
        QUEUED part;
        if (!FindExternalOnce(parts.GetAt(i), archive, &part)) return false;
        partFiles.push_back(std::move(part));
    }
    for (QUEUED& part : partFiles) found->push_back(std::move(part));
    return true;
}

bool TTS_PRERECORDED::Walk(const WSTRING& text, std::vector<QUEUED>* queue) {
    // Without a voice the walk succeeds with nothing queued, and Say then ends the sentence at
    // once.
    if (!voice_) return true;
    const WSTRING markers = voice_->GetMarkerCharacters();
    WSTRINGLIST parts(text.GetText(), u" ", 1, false, false, true);
    for (int32_t i = 0; i < parts.GetCount(); ++i) {
        const WSTRING& part = parts.GetAt(i);
        // A lone underscore stands for no file and is passed over without an error.
        if (part.Compare(u"_") == 0) continue;
        const char16_t first = part.GetText()[0];
        if (markers.FindChar(first) >= 0) {
            // The marker character itself selects the archive, so different markers can lead to
            // different external content.
            ROOTDIR* archive = voice_->GetExternalContent(first);
            if (!archive) return false;
            WSTRING phrase = part.Tail(1);
            // Collects words until one ends with the same marker. If '#' is a marker, "#Main
            // Street# ahead" starts with "Main", takes on " Street#" and stops; cutting the last
            // character leaves "Main Street". Because i moves along, the outer loop goes on with
            // "ahead". The empty test keeps a marker standing alone from being read as its own
            // end.
            while (phrase.IsEmpty() || phrase.GetText()[phrase.GetLength() - 1] != first) {
                if (++i >= parts.GetCount()) {
                    const CSTRING sentence = WideToUtf8(text);
                    LOG(tts, 1, "Missing external content marker (word end). Sentence: %s", sentence.GetText());
                    return false;
                }
                phrase.AppendChar(u' ');
                phrase.AppendChars(parts.GetAt(i).GetText(), parts.GetAt(i).GetLength());
            }
            phrase = phrase.Left(phrase.GetLength() - 1);
            std::vector<QUEUED> found;
            if (!FindExternal(phrase, archive, &found)) {
                if (queue) {
                    const CSTRING name = WideToUtf8(phrase);
                    LOG(tts, 1, "Prerecorded voice error, phrase or parts not found in external content: \"%s\"",
                        name.GetText());
                }
                return false;
            }
            if (queue) {
                for (QUEUED& file : found) queue->push_back(std::move(file));
            }
            continue;
        }
        QUEUED file;
        // A missing plain word is not a failure: it is logged when queuing and left out, and the
        // walk goes on. Only external content makes the walk return false.
        if (FindPhraseFile(part, queue != nullptr, &file)) {
            if (queue) queue->push_back(std::move(file));
        } else if (queue) {
            const CSTRING name = WideToUtf8(part);
            LOG(tts, 1, "Prerecorded voice error, file not found: \"%s\"", name.GetText());
        }
    }
    return true;
}

bool TTS_PRERECORDED::IsSayable(const WSTRING& text) {
    std::lock_guard<std::recursive_mutex> guard(engineLock_);
    return Walk(text, nullptr);
}

bool TTS_PRERECORDED::Say(ITTS_CONTROLLER* controller, const SPEECH_REQUEST& request) {
    // Stored before anything is played, because DeliverSayEnd takes the controller from here,
    // possibly from the sound thread.
    controller_.store(controller);
    if (debugHelper_) debugHelper_->Checkpoint(ITTS_DEBUG_HELPER::CHECKPOINT_PREREC_GOT_SENTENCE, &request);
    std::vector<QUEUED> queue;
    {
        std::lock_guard<std::recursive_mutex> guard(engineLock_);
        // The result is not used: files found before a failure in external content are still
        // played.
        Walk(request.text, &queue);
    }
    if (queue.empty() || !soundGraph_) {
        // Nothing can be heard: the sentence ends now.
        queue.clear();
        DeliverSayEnd();
        return true;
    }
    const int32_t count = static_cast<int32_t>(queue.size());
    // One count more while queuing, so that files finished meanwhile cannot
    // end the sentence before the last one is queued.
    pendingFiles_.store(count + 1);
    for (int32_t i = 0; i < count; ++i) {
        // One file alone gets 0xC3, being first and last. Three files get 0x53, 0x13 and 0x83.
        uint32_t flags = FLAGS_EVERY;
        if (i == 0) flags |= FLAGS_FIRST;
        flags |= (i == count - 1) ? FLAGS_LAST : FLAGS_NOT_LAST;
        // release() gives the stream away to the sound graph, so the local queue no longer closes
        // it.
        soundGraph_->Play(SOUND_SYSTEM::SPEECH_QUEUE, queue[i].kind, queue[i].stream.release(), flags,
                          NewCallback(this, &TTS_PRERECORDED::OnFileDone));
    }
    // Gives back the extra count. With three files the counter starts at 4, and whichever of the
    // four calls takes it from 1 to 0 ends the sentence; it is this one if all files are done
    // already.
    OnFileDone();
    return true;
}

void TTS_PRERECORDED::OnFileDone() {
    // fetch_sub returns the value before the subtraction, so 1 means that this call was the last
    // one.
    if (pendingFiles_.fetch_sub(1) == 1) DeliverSayEnd();
}

void TTS_PRERECORDED::DeliverSayEnd() {
    // Taking the pointer and leaving null in one step means a controller stored by Say is told at
    // most once; a later call finds null and returns.
    ITTS_CONTROLLER* controller = controller_.exchange(nullptr);
    if (!controller) return;
    // The lambda holds the bare pointer, so the controller must still exist when it runs on the
    // lock's thread.
    RunOnThread(controller->GetLock(), [controller]() { controller->SayEnded(); });
}
