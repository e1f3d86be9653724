/*
 * Reads a language package: opens its archive, parses "info.ini" and puts the values into models
 * that are registered as named children of one node. Open drives the reading and sets the loaded
 * and valid flags, and ReadInfo fills the models, turning unit and format texts into numbers
 * through small tables. Unload returns the record to the closed state, after which Open can run
 * again.
 */
#include "regional/language_record.h"

#include <memory>

#include "basic/outside_path.h"
#include "basic/settings_store.h"
#include "basic/text_types.h"
#include "basic/wide_path.h"
#include "config/config_file.h"
#include "config/config_include_opener.h"
#include "config/sysconfig.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/memory_image_stream.h"
#include "filesys/rootdir.h"
#include "filesys/stream_codes.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/irootdir_factory.h"
#include "kvcore/interface/service_ref.h"
#include "services/shared/text_helpers.h"

namespace {

struct TEXT_VALUE {
    const char16_t* text;
    int32_t value;
};

// The values are not the row positions: "km" is row 0 but has the value 1. New rows must therefore
// state their number.
const TEXT_VALUE DISTANCE_UNITS[] = {{u"km", 1}, {u"mile_feet", 2}, {u"mile_yard", 0}};
const TEXT_VALUE WEIGHT_UNITS[] = {{u"metric_ton", 0}, {u"long_ton", 1}, {u"short_ton", 2}};
const TEXT_VALUE TEMPERATURE_UNITS[] = {{u"celsius", 0}, {u"fahreheit", 1}, {u"kelvin", 2}};
const TEXT_VALUE TIME_FORMATS[] = {{u"12_hours", 3}, {u"24_hours", 2}};
// Two texts may share a value: "YY.MM.DD" and "YY.MM.DD." both give 1.
const TEXT_VALUE DATE_FORMATS[] = {
    {u"YY-MM-DD", 0}, {u"YY.MM.DD", 1}, {u"YY.MM.DD.", 1}, {u"YY/MM/DD", 2}, {u"YY-DD-MM", 3},
    {u"YY.DD.MM", 4}, {u"YY/DD/MM", 5}, {u"DD-MM-YY", 6},  {u"DD.MM.YY", 7}, {u"DD/MM/YY", 8},
    {u"MM-DD-YY", 9}, {u"MM.DD.YY", 10}, {u"MM/DD/YY", 11},
};
// Volume units have no numbers; the text itself is stored once it matches one of these.
const char16_t* const VOLUME_UNITS[] = {u"litre", u"us_gallon", u"uk_gallon"};

WSTRING Key(const char16_t* name) { return WSTRING::ConstructLiteral(name); }

// Reads the text of the key and stores the value the table gives it; the
// member is unavailable while the key is examined.
template <size_t N>
void ReadEnumerated(SETTINGS_STORE& section, const char16_t* key, const TEXT_VALUE (&table)[N], INT_VALUE_MODEL& member) {
    // The comparison is exact. For the distance unit "mile_yard" stores 0, while a missing key or
    // a text such as "miles" leaves the earlier value, and the member becomes valid again either
    // way.
    member.SetValid(false);
    WSTRING text;
    if (section.GetString(Key(key), text)) {
        const std::u16string value = ToStd(text);
        for (const TEXT_VALUE& row : table) {
            if (value == row.text) {
                member.Set(row.value);
                break;
            }
        }
    }
    member.SetValid(true);
}

}  // namespace

// Runs parallel to the array in the constructor: the name at a position belongs to the model at
// the same position, so both must be changed together.
const char* const LANGUAGE_RECORD::MEMBER_NAMES[14] = {
    "key",          "name",        "lcid",        "iso_lang",    "path",        "icon",
    "is_r2l",       "distance_unit", "volume_unit", "time_format", "date_format", "weight_unit",
    "temperature_unit", "currency",
};

LANGUAGE_RECORD::LANGUAGE_RECORD(const WSTRING& path) : PACKAGE_RECORD(path) {
    // Defaults for packages that name no unit: by the tables above 1 is "km", and the time format
    // 2 is "24_hours".
    distanceUnit_.Set(1);
    volumeUnit_.Set(CSTRING::ConstructLiteral("litre"));
    timeFormat_.Set(2);
    IMODEL* const members[14] = {&key_,    &name_,         &lcid_,       &isoLang_,    &path_,
                                 &icon_,   &isR2l_,        &distanceUnit_, &volumeUnit_, &timeFormat_,
                                 &dateFormat_, &weightUnit_, &temperatureUnit_, &currency_};
    for (int i = 0; i < 14; ++i) members_.SetChild(members[i], MEMBER_NAMES[i]);
}

// members_ is inherited and so outlives the models declared in this class. Clearing it here keeps
// it from pointing at models that are already destroyed.
LANGUAGE_RECORD::~LANGUAGE_RECORD() { members_.Clear(); }

// Three outcomes: no archive leaves the record loaded but not valid, an archive without "info.ini"
// returns before either flag is touched, and a readable [info] section makes it loaded and valid.
void LANGUAGE_RECORD::Open() {
    CloseArchive();
    SERVICE_REF<IFILESYS> fileSystem;
    SERVICE_REF<IROOTDIR_FACTORY> factory;
    std::unique_ptr<ROOTDIR> archive;
    if (fileSystem.Acquire() && factory.Acquire()) {
        archive.reset(factory->CreateZipFromRootFile(fileSystem->GetRoot("content"), path_.Get(), WSTRING(), -1,
                                                     OPEN_CACHED));
    }
    if (archive) {
        std::unique_ptr<FILE_STREAM> info(
            archive->Open(CSTRING::ConstructLiteral("info.ini"), OPEN_READ, OPEN_EXISTING_DISPOSITION));
        if (!info) return;
        // Ownership passes on here, so archive must not be used below. The info stream was opened
        // before this for that reason.
        MountArchive(std::move(archive));
        std::unique_ptr<CONFIG_FILE> file(ParseInfoFile(std::move(info)));
        SETTINGS_STORE* section = file ? FindSection(*file, u"info") : nullptr;
        if (section && ReadInfo(*section)) valid_ = true;
    }
    // Also reached when the archive has no [info] section; an lcid set earlier is dropped then.
    if (!valid_) lcid_.Set(0);
    loaded_ = true;
}

bool LANGUAGE_RECORD::ReadInfo(SETTINGS_STORE& section) {
    ReadCommonInfo(section);
    WSTRING text;
    section.GetString(Key(u"languagekey"), text);
    key_.SetDirect(NarrowWString(text));
    // Cleared first, so that true from an earlier reading is not carried over.
    supportsNewTmc_ = false;
    section.GetBool(Key(u"supports_new_tmc"), supportsNewTmc_);
    section.GetString(Key(u"name"), text);
    name_.SetDirect(text);
    // Made from the same text as the name; the two have to change together or GetNameKey would no
    // longer fit GetName.
    nameKey_ = GetCollator().GetKey(text);

    int32_t number = 0;
    // number is shared by several keys, so it is used only after a successful read; otherwise the
    // member keeps its value.
    if (section.GetInt(Key(u"lcid"), number)) lcid_.Set(number);
    WSTRING iso;
    if (section.GetString(Key(u"iso_lang"), iso)) isoLang_.SetDirect(NarrowWString(iso));
    if (section.GetInt(Key(u"timestamp"), number)) timestamp_ = number;
    bool r2l = false;
    if (section.GetBool(Key(u"r2l"), r2l)) {
        // The member is invalid while its value changes and valid again afterwards, as in
        // ReadEnumerated.
        isR2l_.SetValid(false);
        isR2l_.Set(r2l);
        isR2l_.SetValid(true);
    }

    ReadEnumerated(section, u"distance_unit", DISTANCE_UNITS, distanceUnit_);
    currency_.SetValid(false);
    WSTRING currency;
    if (section.GetString(Key(u"currency"), currency)) currency_.SetDirect(currency);
    currency_.SetValid(true);
    ReadEnumerated(section, u"weight_unit", WEIGHT_UNITS, weightUnit_);
    ReadEnumerated(section, u"temperature_unit", TEMPERATURE_UNITS, temperatureUnit_);
    volumeUnit_.SetValid(false);
    WSTRING volume;
    if (section.GetString(Key(u"volume_unit"), volume)) {
        for (const char16_t* unit : VOLUME_UNITS) {
            // A text outside the list is ignored and the former unit stays, at first "litre".
            if (ToStd(volume) == unit) volumeUnit_.SetDirect(NarrowWString(volume));
        }
    }
    volumeUnit_.SetValid(true);
    ReadEnumerated(section, u"time_format", TIME_FORMATS, timeFormat_);
    ReadEnumerated(section, u"date_format", DATE_FORMATS, dateFormat_);

    WSTRING sortKey;
    if (section.GetString(Key(u"poicategory_sort_key"), sortKey)) poiCategorySortKey_ = NarrowWString(sortKey);
    return true;
}

void LANGUAGE_RECORD::Unload() {
    CloseArchive();
    key_.SetDirect(CSTRING());
    name_.SetDirect(WSTRING());
    flagIcon_ = WSTRING();
    // A pointer taken from GetNameKey must not be kept across this call.
    nameKey_.reset();
    // With the flag cleared the record counts as closed and can be opened again.
    loaded_ = false;
    valid_ = false;
    active_ = false;
    // Closed again: the values from a preload file are gone too.
    preset_ = false;
    supportsNewTmc_ = false;
}
