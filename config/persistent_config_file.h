// PERSISTENT_CONFIG_FILE: a configuration file object bound to a file of a
// root of the file system. It reads the file when it is made and, when it
// is writable, writes the whole text back to the file (a saved-state file
// of the persistence manager) after changes: automatically on the first
// timer tick more than 30 s after the first unsaved change (a 10 s timer
// on the main thread), on Flush, and when it is destroyed.
//
// The text is saved in the encoding it was read in (UTF-16 little-endian
// with its mark for a file that did not exist). Only changes the save
// filter lets through make the file dirty, and only such keys are written.
// A read-only file changes in memory only and never gains a section.
//
// Section objects (GetSubSection) are PERSISTENT_CONFIG_FILEs too; their
// changes make the file object dirty, and only the file object saves.
//
// No lock of its own: it is used under the configuration server's lock;
// the auto-save timer takes that lock before it saves.
#pragma once

#include <cstdint>

#include "config/config_file.h"
#include "kvcore/interface/callback_holder.h"

struct TIMER_PAYLOAD;

class PERSISTENT_CONFIG_FILE : public CONFIG_FILE {
public:
    // How long the first unsaved change waits, and the timer's period.
    static constexpr uint64_t SAVE_DELAY_MS = 30000;
    static constexpr uint32_t AUTO_SAVE_PERIOD_MS = 10000;

    // Binds the object to path in the named root and reads the file (Load).
    // A writable file saves on flush and starts with auto-save on.
    PERSISTENT_CONFIG_FILE(const CSTRING& rootName, const WSTRING& path, bool writable, bool caseSensitive,
                           bool checksum);
    // Saves when auto-save is on and the file is dirty; drops the timer.
    ~PERSISTENT_CONFIG_FILE() override;

    // Saves when dirty and either save on flush or auto-save is set.
    void Flush() override;
    // Starts or stops the periodic save (writable file objects only).
    void SetAutoSave(bool on) override;
    // A section the text holds is found without create; with create a
    // writable file adds a missing one, a read-only file never does.
    SETTINGS_STORE* GetSubSection(const WSTRING& name, bool create) override;
    // Stores the text unless the key holds it already; a change the save
    // filter lets through makes the file dirty.
    void SetString(const WSTRING& name, const WSTRING& text) override;
    // When not dirty: dirty from now on (the file object's tick).
    void MarkDirty();
    // Saves when auto-save is on and the file is dirty.
    [[nodiscard]] bool SaveIfAutoSave();

    // Reads the file (made by the constructor): a missing, empty or
    // unreadable file leaves the text empty; includes open in the same root.
    void Load();
    // Writes the whole text to the file; true when the persistence manager
    // took it. A read-only file writes nothing (false). A refused save keeps
    // the file dirty with its first-change tick, for the next tick or flush.
    [[nodiscard]] bool Save();
    // The timer's work: saves a file dirty for more than SAVE_DELAY_MS,
    // under the configuration server's lock.
    void OnAutoSaveTimer();

    bool IsDirty() const { return dirty_; }
    bool IsWritable() const { return writable_; }
    bool IsAutoSaveOn() const { return autoSave_; }
    int GetEncoding() const { return encoding_; }
    uint64_t GetFirstChangeTick() const { return firstChange_; }

private:
    // A section object over a child node of owner.
    PERSISTENT_CONFIG_FILE(PERSISTENT_CONFIG_FILE* owner, CONFIG_TEXT_NODE* node);

    // The object that saves: the top of the owner chain.
    PERSISTENT_CONFIG_FILE* FileObject();
    void OnTimerTick(const TIMER_PAYLOAD* payload);

    CSTRING rootName_;
    WSTRING path_;
    bool autoSave_ = false;
    bool writable_;
    bool saveOnFlush_;
    bool dirty_ = false;
    uint64_t firstChange_ = 0;
    int encoding_;
    bool checksum_;
    CALLBACK_HOLDER timer_;
};
