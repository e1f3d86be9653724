/*
 * Opens a voice package, turns its info.ini into the values the UI, the voice switch and the
 * speech engines ask for, and gives all of it up again. Open finds the package, mounts it and
 * passes the [info] section to ReadInfo, which also picks the engine kind, the prompts and the
 * external content archives; the compressor section follows. Only an accepted [info] sets valid_
 * and loaded_. Deactivate drops what an activation needs and keeps the values read, while Unload
 * clears names, texts and flags too, so that the record opens afresh.
 */
#include "regional/voice_record.h"

#include <string>
#include <utility>

#include "basic/debug_logger.h"
#include "basic/memory.h"
#include "basic/outside_path.h"
#include "basic/regex.h"
#include "basic/settings_store.h"
#include "basic/text_types.h"
#include "basic/variant_array.h"
#include "basic/wide_path.h"
#include "config/config_file.h"
#include "config/config_getters.h"
#include "config/sysconfig.h"
#include "drivers/sound/dynamic_compressor_section.h"
#include "filesys/file_stream.h"
#include "filesys/filesys.h"
#include "filesys/filesys_root.h"
#include "filesys/memory_image_stream.h"
#include "filesys/rootdir.h"
#include "filesys/stream_codes.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/irootdir_factory.h"
#include "kvcore/interface/service_ref.h"
#include "services/shared/text_helpers.h"

namespace {

// The package opened as an archive reads through the file cache, whole.
constexpr uint32_t ARCHIVE_OPEN_FLAGS = OPEN_WHOLE_FILE | OPEN_CACHED;

// The position in this table is the engine kind: "loquendo_7" stands at 1, TTS_ENGINE_LOQUENDO_7,
// and "dulp" at 13, TTS_ENGINE_DULP. An entry inserted or moved shifts the kinds after it away
// from the enum and from preset values.
const char16_t* const ENGINE_TEXTS[] = {
    u"prerec", u"loquendo_7", u"loquendo", u"nuance",      u"nuance_v5", u"svox", u"kerbway",
    u"modelexport", u"android", u"linux_dummy", u"tarp", u"qmr", u"kerbway_api", u"dulp",
};

// One prompt: the text it has when info.ini doesn't name it, and the key in [info] that replaces
// that text.
struct PROMPT_KEY {
    const char16_t* fallback;
    const char16_t* key;
};
// In the order of VOICE_PROMPT; the traffic prompt's fall-back depends on
// the traffic support.
const PROMPT_KEY PROMPTS[VOICE_PROMPT_COUNT] = {
    {u"recalc", u"recalulate"},
    {u"ask_for_replan", u"ask_recalulate"},
    {u"off_route", u"offroute"},
    {u"traffic_jam_ahead", u"traffic_jam"},
    {u"over_speed_limit", u"overspeed"},
    {u"gps_signal_lost", u"gps_signal_lost"},
    {u"gps_disconnected", u"gps_disconnect"},
    {u"", u"entering_tunnel"},
};

// The "file_type" an external content archive must declare; compared exactly, case included.
const char16_t* const ZIPS_IN_ZIP = u"zips_in_zip";

WSTRING Key(const char16_t* name) { return WSTRING::ConstructLiteral(name); }

// The text of a key; empty when absent.
WSTRING Text(SETTINGS_STORE& section, const char16_t* key) {
    // Starts empty and relies on GetString leaving it alone when the key is absent.
    WSTRING text;
    section.GetString(Key(key), text);
    return text;
}

// The value is seeded with the fall-back and the getter's result is ignored, so an absent key
// yields the fall-back.
int32_t Int(SETTINGS_STORE& section, const char16_t* key, int32_t fallback) {
    int32_t value = fallback;
    section.GetInt(Key(key), value);
    return value;
}

bool Bool(SETTINGS_STORE& section, const char16_t* key, bool fallback) {
    bool value = fallback;
    section.GetBool(Key(key), value);
    return value;
}

std::string Utf8(const WSTRING& text) { return ToStd(WideToUtf8(text)); }

// The list of "tts_multilangnames": items at ',', ASCII letters upper-cased;
// an empty item between two commas counts, a trailing comma adds nothing.
std::vector<CSTRING> SplitLanguageNames(const std::string& text) {
    // "eng,,ger," gives "ENG", "" and "GER": the last comma puts start at 9, the text's length,
    // and the loop ends before another item is made.
    std::vector<CSTRING> names;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        CSTRING item = FromStd(text.substr(start, end - start));
        item.MakeUpper();
        names.push_back(item);
        // After the last item without a comma, end is the text's size, so start passes it and the
        // loop stops.
        start = end + 1;
    }
    return names;
}

// "get_external_content_marker"(index, out text).
class MARKER_COMMAND : public CALL_FUNCTOR {
public:
    // Keeps a plain pointer: the voice owns this command through getExternalContentMarker_, so the
    // command must not be handed to anything that outlives the voice.
    explicit MARKER_COMMAND(VOICE_RECORD* voice) : voice_(voice) {}

    void GetSignature(int16_t* argCount, int16_t* requiredCount) override {
        *argCount = 2;
        *requiredCount = 2;
    }
    // The marker goes back through argument 1, not through the return value; an index outside the
    // markers writes an empty text.
    int32_t Invoke(CALL_ARGS& args) override {
        int32_t index = 0;
        args.GetInt(0, index);
        args.SetWString(1, voice_->GetExternalContentMarker(index));
        return 0;
    }
    int32_t GetArgType(int32_t index) override { return index == 0 ? CALL_ARG_TYPE_INT : index == 1 ? 0x205 : 0; }
    const void* GetArgDefault(int32_t) override { return nullptr; }

private:
    VOICE_RECORD* voice_;
};

}  // namespace

// Paired by position with the members array in the constructor: a new name needs its model at the
// same place there, and the count of 15 changes in the header, here and in the constructor.
const char* const VOICE_RECORD::MEMBER_NAMES[15] = {
    "key",         "lcid",   "lang_key",    "lang_name", "unitssup_kmm", "unitssup_mly", "unitssup_mlf",
    "sex",         "person_name", "is_tts", "tmc_support", "icon",       "luavoice",     "use_mapinfo",
    "get_external_content_marker",
};

// Passing this to the command is fine so early because the command only stores it; nothing is
// called on the voice until the UI invokes the member.
VOICE_RECORD::VOICE_RECORD(const WSTRING& path)
    : PACKAGE_RECORD(path), getExternalContentMarker_(std::make_unique<MARKER_COMMAND>(this)) {
    ttsEngine_ = CSTRING::ConstructLiteral("prerec");
    // The same four defaults ReadDynamicCompressor falls back to, so keep both places in step.
    compressor_.threshold = 24703;
    compressor_.ratio = 8;
    compressor_.gain = 144;
    compressor_.windowLength = 512;
    // These point into the record itself, in the order of MEMBER_NAMES.
    IMODEL* const members[15] = {&key_,      &lcid_,        &langKey_,   &langName_,  &unitsKilometres_,
                                 &unitsMilesYards_, &unitsMilesFeet_, &sex_, &personName_, &isTts_,
                                 &tmcSupport_, &icon_,      &luaVoice_,  &useMapInfo_, &getExternalContentMarker_};
    for (int i = 0; i < 15; ++i) members_.SetChild(members[i], MEMBER_NAMES[i]);
}

// members_ belongs to a base class and outlives the fields declared in VOICE_RECORD, so its
// children are cleared here while they still exist.
VOICE_RECORD::~VOICE_RECORD() {
    textRules_.Clear();
    ClearExternalContent();
    ClosePackage();
    members_.Clear();
}

// Tries the archive first and the folder only when no archive came out. With storage type 3 both
// are tried in that order, with 1 only the archive, with 2 only the folder. Null when neither
// opens or no factory is registered; the caller owns the result.
std::unique_ptr<ROOTDIR> VOICE_RECORD::OpenPackage() {
    SERVICE_REF<IROOTDIR_FACTORY> factory;
    if (!factory.Acquire()) return nullptr;
    std::unique_ptr<ROOTDIR> package;
    if (storageType_ & STORAGE_ARCHIVE) {
        SERVICE_REF<IFILESYS> fileSystem;
        if (fileSystem.Acquire()) {
            package.reset(factory->CreateZipFromRootFile(fileSystem->GetRoot("content"), path_.Get(), WSTRING(), -1,
                                                         ARCHIVE_OPEN_FLAGS));
        }
    }
    if (!package && (storageType_ & STORAGE_FOLDER)) {
        WSTRING folder;
        if (JoinOutsidePath(GetConfigString("folders", "content"), path_.Get(), folder)) {
            package.reset(factory->CreateOsRoot(folder, true, false, 0));
        }
    }
    return package;
}

// Each early return leaves loaded_ and valid_ unset by this call. A package whose info.ini can't
// be parsed or is refused has already been mounted by then, which is why Load checks valid_ as
// well as the archive.
void VOICE_RECORD::Open() {
    ClosePackage();
    // Read again below: entries kept from a failed attempt would count as
    // duplicates.
    ClearExternalContent();
    std::unique_ptr<ROOTDIR> package = OpenPackage();
    if (!package) return;
    std::unique_ptr<FILE_STREAM> info(
        package->Open(CSTRING::ConstructLiteral("info.ini"), OPEN_READ, OPEN_EXISTING_DISPOSITION));
    if (!info) return;
    // Takes the package away from the local pointer, so info.ini has to be opened before this
    // step.
    MountArchive(std::move(package));
    std::unique_ptr<CONFIG_FILE> file(ParseInfoFile(std::move(info)));
    if (!file) return;
    SETTINGS_STORE* section = FindSection(*file, u"info");
    if (section && ReadInfo(*section)) {
        valid_ = true;
        loaded_ = true;
    }
    // Read independently of the result of [info].
    if (SETTINGS_STORE* compressor = FindSection(*file, u"dynamiccompressor")) ReadDynamicCompressor(*compressor);
}

// A missing "version" counts as 0 and passes. A version above 1 stops before the voice's own
// values are touched, whereas a bad external content entry fails at the very end, with the values
// above already stored; valid_ tells the two outcomes from success. The order matters: the engine
// and prompt steps use flags and names read before them.
bool VOICE_RECORD::ReadInfo(SETTINGS_STORE& section) {
    ReadCommonInfo(section);
    if (Int(section, u"version", 0) > 1) return false;

    key_.SetDirect(NarrowWString(Text(section, u"voicekey")));
    WSTRING text = Text(section, u"languagekey");
    langKey_.SetDirect(NarrowWString(text));
    sex_.SetDirect(NarrowWString(Text(section, u"sex")));
    section.GetString(Key(u"name"), text);
    personName_.SetDirect(text);
    section.GetString(Key(u"languagename"), text);
    langName_.SetDirect(text);
    // Derived from the two names just set, so they must be made again whenever a name changes.
    personNameKey_ = GetCollator().GetKey(personName_.Get());
    langNameKey_ = GetCollator().GetKey(langName_.Get());

    section.GetString(Key(u"testsound"), testSound_);

    // Cleared first because the loop only adds bits. A package with none of the three keys ends
    // with 2, kilometres alone; one with all three switched on ends with 7.
    unitSystems_ = 0;
    const struct {
        const char16_t* key;
        bool fallback;
        uint32_t bit;
        BOOL_VALUE_MODEL& member;
    } units[] = {
        {u"unitssup_kmm", true, VOICE_UNITS_KILOMETRES, unitsKilometres_},
        {u"unitssup_mly", false, VOICE_UNITS_MILES_YARDS, unitsMilesYards_},
        {u"unitssup_mlf", false, VOICE_UNITS_MILES_FEET, unitsMilesFeet_},
    };
    for (const auto& unit : units) {
        const bool on = Bool(section, unit.key, unit.fallback);
        if (on) unitSystems_ |= unit.bit;
        unit.member.Set(on);
    }

    tmcSupport_.Set(Bool(section, u"tmcsup", false));
    isTts_.Set(Bool(section, u"ttsvoice", false));

    ttsModeMixed_ = Bool(section, u"tts_mode_mixed", false);
    ttsDestNames_ = Bool(section, u"tts_destnames", false);
    ttsLangName_ = Text(section, u"tts_langname");

    ttsMultiLangNamesText_ = NarrowWString(Text(section, u"tts_multilangnames"));
    ttsMultiLangNames_ = SplitLanguageNames(ToStd(ttsMultiLangNamesText_));

    ttsVoiceName_ = Text(section, u"tts_voicename");
    brand_ = Text(section, u"brand");
    svnRevision_ = Text(section, u"svnrevision");
    timestampReadable_ = Text(section, u"timestamp_readable");
    useMapInfo_.Set(Int(section, u"use_mapinfo", 0) != 0);
    ttsRate_ = Int(section, u"tts_rate", 50);
    ttsSampleRate_ = Int(section, u"tts_srate", 16000);

    // Has to follow "ttsvoice", "tts_langname" and "tts_voicename": it chooses by isTts_ and may
    // overwrite both names.
    ReadEngine(section);

    phonemeLang_ = NarrowWString(Text(section, u"phoneme_lang"));
    secondaryPhonemeLang_ = NarrowWString(Text(section, u"secondary_phoneme_lang"));
    ttsEta_ = Text(section, u"tts_eta");

    // Has to follow "tmcsup", which decides the traffic prompt's fall-back.
    ReadPrompts(section);

    section.GetInt(Key(u"roadnameparsing"), roadNameParsing_);
    int32_t number = 0;
    // Set only when the key is there, so a missing one doesn't overwrite the record's lcid with 0.
    if (section.GetInt(Key(u"lcid"), number)) lcid_.Set(number);
    section.GetInt(Key(u"timestamp"), timestamp_);
    luaVoice_.Set(Int(section, u"luavoice", 0) != 0);
    doRandom_ = Int(section, u"do_random", 0) != 0;
    speedBasedNowTiming_ = Int(section, u"speed_based_now_timing", 2);
    charInMs_ = Int(section, u"char_in_ms", -1);

    return ReadExternalContent(section);
}

// A voice that isn't TTS is always prerecorded, whatever "tts_engine" says, though the text itself
// is kept. For a TTS voice the table index of the exact text is the kind: "nuance_v5" gives 4, an
// unlisted text -1, and a missing key leaves "prerec" and so 0.
void VOICE_RECORD::ReadEngine(SETTINGS_STORE& section) {
    ttsEngine_ = CSTRING::ConstructLiteral("prerec");
    WSTRING engine;
    if (section.GetString(Key(u"tts_engine"), engine)) ttsEngine_ = NarrowWString(engine);
    engineKind_ = TTS_ENGINE_PRERECORDED;
    if (isTts_.Get()) {
        engineKind_ = TTS_ENGINE_UNKNOWN;
        const std::u16string text = WidenLatin1(ToStd(ttsEngine_));
        for (int32_t kind = 0; kind < int32_t(sizeof ENGINE_TEXTS / sizeof ENGINE_TEXTS[0]); ++kind) {
            if (text == ENGINE_TEXTS[kind]) {
                engineKind_ = kind;
                break;
            }
        }
    }
    // Only this engine has names of its own. They win when not empty; otherwise the general names
    // read earlier stay.
    if (engineKind_ != TTS_ENGINE_LOQUENDO_7) return;
    const WSTRING langName = Text(section, u"tts_langname_loq7");
    if (!langName.IsEmpty()) ttsLangName_ = langName;
    const WSTRING voiceName = Text(section, u"tts_voicename_loq7");
    if (!voiceName.IsEmpty()) ttsVoiceName_ = voiceName;
}

// Three layers, later ones winning: the fall-backs, the traffic prompt emptied without traffic
// support, then the keys present in info.ini. A voice without "tmcsup" therefore has no traffic
// prompt unless it names one under "traffic_jam".
void VOICE_RECORD::ReadPrompts(SETTINGS_STORE& section) {
    for (int32_t i = 0; i < VOICE_PROMPT_COUNT; ++i) prompts_[i] = Key(PROMPTS[i].fallback);
    if (!tmcSupport_.Get()) prompts_[VOICE_PROMPT_TRAFFIC_JAM] = WSTRING();
    for (int32_t i = 0; i < VOICE_PROMPT_COUNT; ++i) section.GetString(Key(PROMPTS[i].key), prompts_[i]);
}

// The first key has no number, the next is "external_content2". The first absent or empty key is
// the normal end, so entries after a gap are not read: with 1 and 3 present, only 1 is.
bool VOICE_RECORD::ReadExternalContent(SETTINGS_STORE& section) {
    for (int32_t n = 1;; ++n) {
        const WSTRING key = n == 1 ? Key(u"external_content") : FromStd(u"external_content" + WidenLatin1(std::to_string(n)));
        WSTRING value;
        if (!section.GetString(key, value) || value.IsEmpty()) return true;
        if (!AddExternalContent(key, value)) return false;
    }
}

// Checks one entry step by step and stores it only at the end, so a refused entry leaves the map
// and the markers as they were. "x;city.zip" splits at 1 into marker "x" and archive "city.zip",
// opened as "voice\city.zip" below the content root.
bool VOICE_RECORD::AddExternalContent(const WSTRING& key, const WSTRING& value) {
    const std::string keyText = Utf8(key);
    const std::u16string text = ToStd(value);
    const size_t split = text.find(u';');
    const std::u16string marker = split == std::u16string::npos ? text : text.substr(0, split);
    const std::u16string archiveName = split == std::u16string::npos ? std::u16string() : text.substr(split + 1);
    // A second ';' makes three parts; the archive must stay inside the
    // content root's "voice" folder.
    if (split == std::u16string::npos || marker.size() != 1 || archiveName.find(u';') != std::u16string::npos ||
        !IsSafeRelativePath(FromStd(archiveName))) {
        LOG(main, 1, "voice info.ini error, value for \"%s\" is invalid", keyText.c_str());
        return false;
    }
    // A marker is the map's key, so a second archive under it would replace the first and list the
    // character twice in markers_.
    if (externalContent_.count(marker[0]) != 0) {
        LOG(main, 1, "voice info.ini error, marker character for \"%s\" is duplicated", keyText.c_str());
        return false;
    }
    const WSTRING path = FromStd(u"voice\\" + archiveName);
    const std::string pathText = Utf8(path);

    SERVICE_REF<IFILESYS> fileSystem;
    FILESYS_ROOT* content = fileSystem.Acquire() ? fileSystem->GetRoot("content") : nullptr;
    FILE_STREAM* stream =
        content ? content->Open(WidePathToUtf8(path), OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, false) : nullptr;
    if (!stream) {
        LOG(main, 1, "External content for voice is missing: \"%s\"", pathText.c_str());
        return false;
    }
    SERVICE_REF<IROOTDIR_FACTORY> factory;
    std::unique_ptr<ROOTDIR> archive;
    if (factory.Acquire()) {
        archive.reset(factory->CreateZipFromStream(stream, 0, WSTRING()));
    } else {
        // Without a factory nobody takes the stream over, so it is freed here; in the other branch
        // it is handed to CreateZipFromStream and not touched again.
        delete stream;
    }
    if (!archive) {
        LOG(main, 1, "Unable to open \"%s\" as a zip file", pathText.c_str());
        return false;
    }
    std::unique_ptr<FILE_STREAM> info(
        archive->Open(CSTRING::ConstructLiteral("info.ini"), OPEN_READ | OPEN_IN_MEMORY, OPEN_EXISTING_DISPOSITION));
    if (!info) {
        LOG(main, 1, "Unable to open info.ini in \"%s\"", pathText.c_str());
        return false;
    }
    SYSCONFIG* config = GetSysConfig();
    std::unique_ptr<CONFIG_FILE> file(config ? config->LoadStream(info.get(), nullptr, false) : nullptr);
    // The settings are parsed by now; the stream is let go before the archive it was read from
    // changes hands below.
    info.reset();
    SETTINGS_STORE* section = file ? FindSection(*file, u"info") : nullptr;
    if (!section) {
        LOG(main, 1, "Missing info section in info.ini in \"%s\"", pathText.c_str());
        return false;
    }
    if (ToStd(Text(*section, u"file_type")) != ZIPS_IN_ZIP) {
        LOG(main, 1, "Missing or invalid file_type for \"%s\"", pathText.c_str());
        return false;
    }
    // The factory is certain to be there, since archive could only come from it. release() passes
    // the outer archive on, so it must not be used after this.
    std::unique_ptr<ROOTDIR> archives(factory->CreateNestedZipRoot(archive.release()));
    if (!archives) {
        LOG(main, 1, "Error processing \"%s\"", pathText.c_str());
        return false;
    }
    // Map and markers grow together. The map sorts by character, while markers_ keeps the order of
    // the info.ini entries, which is the order GetExternalContentMarker counts in.
    externalContent_[marker[0]] = std::move(archives);
    markers_ = FromStd(ToStd(markers_) + marker);
    return true;
}

// Nothing changes unless "compressor" is non-zero. A preset named by "config" takes the place of
// "thrs", "ratio" and "gain", which are then not read.
void VOICE_RECORD::ReadDynamicCompressor(SETTINGS_STORE& section) {
    if (Int(section, u"compressor", 0) == 0) return;
    compressorOn_ = 1;
    compressor_.highPassFrequency = Int(section, u"highpass_freq", 0);
    WSTRING preset;
    if (section.GetString(Key(u"config"), preset)) {
        ApplyCompressorPreset(preset, compressor_);
    } else {
        // The default is a text so that it takes the same path as a configured value: no "dB" in
        // it, hence parsed as a plain number.
        WSTRING threshold = Key(u"24703");
        section.GetString(Key(u"thrs"), threshold);
        REGEX decibels;
        decibels.Compile(WSTRING_REF(u"(-?[0-9]+)dB"), 0);
        const bool inDecibels = decibels.Matches(threshold);
        float level = 0;
        if (inDecibels) {
            WSTRING number = threshold;
            // Replaces the match by its first group: "-12dB" becomes "-12" and level -12.
            decibels.Replace(number, WSTRING_REF(u"\\1"));
            level = static_cast<float>(number.ParseDecimal());
            compressor_.threshold = CompressorThresholdOfDecibels(level);
        } else {
            ParseHexOrDecimal(threshold.GetText(), compressor_.threshold);
        }
        compressor_.ratio = CompressorRatioOf(Int(section, u"ratio", 8), "the voice");
        // An explicit gain wins; without one a threshold in decibels yields a gain computed from
        // level and ratio, so the ratio must be set before this; a plain threshold gets 144.
        int32_t gain = 0;
        if (section.GetInt(Key(u"gain"), gain)) {
            compressor_.gain = CompressorGainOfValue(gain);
        } else if (inDecibels) {
            const float ratio = static_cast<float>(compressor_.ratio);
            compressor_.gain = CompressorGainOfDecibels(level, ratio);
        } else {
            compressor_.gain = 144;
        }
    }
    // Read after either branch, so a missing "length" means 512 even when a preset was applied.
    compressor_.windowLength = Int(section, u"length", 512);
}

// Both go together: a marker left behind would still be offered to the engines while
// GetExternalContent answers null for it.
void VOICE_RECORD::ClearExternalContent() {
    externalContent_.clear();
    markers_ = WSTRING();
}

// The view goes first because it reads the package through its mount point, which closing the
// archive takes away.
void VOICE_RECORD::ClosePackage() {
    contentView_.reset();
    CloseArchive();
}

void VOICE_RECORD::Unload() {
    ClosePackage();
    flagIcon_ = WSTRING();
    personName_.SetDirect(WSTRING());
    testSound_ = WSTRING();
    langName_.SetDirect(WSTRING());
    ttsLangName_ = WSTRING();
    ttsVoiceName_ = WSTRING();
    brand_ = WSTRING();
    timestampReadable_ = WSTRING();
    svnRevision_ = WSTRING();
    ttsEta_ = WSTRING();
    phonemeLang_ = CSTRING();
    engineKind_ = TTS_ENGINE_UNKNOWN;
    for (WSTRING& prompt : prompts_) prompt = WSTRING();
    textRules_.Clear();
    ClearExternalContent();
    // Sort keys of the names cleared above; their getters return null until ReadInfo makes them
    // again.
    langNameKey_.reset();
    personNameKey_.reset();
    loaded_ = false;
    valid_ = false;
    // ActivateVoice returns at once for an active record, so a flag left set would keep the
    // unloaded voice from being mounted again.
    active_ = false;
    // Closed again: the values from a preload file are gone too.
    preset_ = false;
}

// Fills in values without opening the package; loaded_ and valid_ are not set here, so Load
// doesn't succeed on preset values alone.
void VOICE_RECORD::PresetVoice(int32_t lcid, const CSTRING& key, const CSTRING& langKey, const CSTRING& sex,
                               const WSTRING& ttsLangName, bool isTts, int32_t engineKind, bool luaVoice,
                               uint32_t unitSystems) {
    PresetValues(lcid, key);
    langKey_.SetDirect(langKey);
    sex_.SetDirect(sex);
    ttsLangName_ = ttsLangName;
    isTts_.Set(isTts);
    engineKind_ = engineKind;
    luaVoice_.Set(luaVoice);
    unitSystems_ = unitSystems;
    // The UI's three flags are derived from the mask and must agree with it: 3 switches on
    // kilometres and miles with yards, and leaves miles with feet off.
    unitsKilometres_.Set((unitSystems & VOICE_UNITS_KILOMETRES) != 0);
    unitsMilesYards_.Set((unitSystems & VOICE_UNITS_MILES_YARDS) != 0);
    unitsMilesFeet_.Set((unitSystems & VOICE_UNITS_MILES_FEET) != 0);
}

// The view is dropped before the unmount because it reads through the mount point. loaded_, valid_
// and the values read stay, but the text rules and external content have to be read again for the
// next activation.
void VOICE_RECORD::Deactivate() {
    contentView_.reset();
    UnmountArchive();
    textRules_.Clear();
    ClearExternalContent();
    active_ = false;
}

// Opens nothing, only reports whether a package is there and its [info] was accepted.
bool VOICE_RECORD::Load() { return GetArchive() != nullptr && valid_; }

WSTRING VOICE_RECORD::GetIdText() { return path_.Get(); }

WSTRING VOICE_RECORD::GetDescription() {
    return FromStd(ToStd(langName_.Get()) + u" - " + ToStd(personName_.Get()));
}

int32_t VOICE_RECORD::GetNumericId() { return lcid_.Get(); }

// An unmounted package is returned itself, a mounted one through a view made once and reused. Null
// without a package, or when the factory or application root is missing, in which case the next
// call tries again. The record keeps ownership: Deactivate, Unload and Open drop the view, so
// callers must not hold the pointer across them.
ROOTDIR* VOICE_RECORD::GetContentRoot() {
    ROOTDIR* package = GetArchive();
    if (!package || GetMountPoint().IsEmpty()) return package;
    // The mounted package answers paths below its mount point only: the
    // engines read it through the application root's folder of it.
    if (!contentView_) {
        SERVICE_REF<IROOTDIR_FACTORY> factory;
        FILESYS_ROOT* app = GetStandardRootSlots().app;
        if (factory.Acquire() && app) contentView_.reset(factory->CreateRootFolder(app, GetMountPoint()));
    }
    return contentView_.get();
}

// Uses find, since operator[] would add a null entry for an unknown marker and AddExternalContent
// would then take it for a duplicate. The archive stays owned by the map.
ROOTDIR* VOICE_RECORD::GetExternalContent(char16_t marker) {
    const auto found = externalContent_.find(marker);
    return found == externalContent_.end() ? nullptr : found->second.get();
}

int32_t VOICE_RECORD::GetEngineSetting(int32_t index) {
    if (index == 0) return ttsRate_;
    if (index == 1) return ttsSampleRate_;
    return 0;
}

// With markers "ab", index 1 gives "b" and index 2 an empty text, so a caller can count up until
// nothing comes back.
WSTRING VOICE_RECORD::GetExternalContentMarker(int32_t index) const {
    if (index < 0 || index >= markers_.GetLength()) return WSTRING();
    return WSTRING::ConstructFromChars(markers_.GetText() + index, 1);
}
