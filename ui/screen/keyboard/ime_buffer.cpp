/*
 * Keeps typed text in two parts, a committed line and a composition still being built, and hands
 * their concatenation to the borrowed line model. InsertText, SetComposition, DeleteLast and the
 * like change the parts alone; the model sees the result at the next Publish, which Commit calls
 * itself. The candidates live in an owning vector while the list holds raw pointers to them, so
 * the list is emptied first wherever both go.
 */
#include "ui/screen/keyboard/ime_buffer.h"

#include <string>

#include "basic/text_types.h"

IME_CANDIDATE::IME_CANDIDATE(const WSTRING& letter) {
    letter_.Set(letter);
    SetChild(&letter_, "letter");
}

IME_CANDIDATE::~IME_CANDIDATE() { ClearEntries(); }

IME_BUFFER::IME_BUFFER(WSTRING_VALUE_MODEL& currentInputLine) : currentInputLine_(currentInputLine) {}

IME_BUFFER::~IME_BUFFER() {
    composition_.Clear();
    Items().clear();
    candidates_.clear();
    NotifyViewers();
}

void IME_BUFFER::SetLine(const WSTRING& text) {
    line_ = WSTRING::CloneText(text);
    Reset();
}

void IME_BUFFER::Reset() {
    composition_.Clear();
    ClearCandidates();
    NotifyViewers();
}

// Tells the list's viewers nothing itself: Reset and Publish do so once the new state is complete.
void IME_BUFFER::ClearCandidates() {
    Items().clear();
    candidates_.clear();
    list_.GetIndexModel()->Set(-1);
}

void IME_BUFFER::AppendToComposition(char16_t character) {
    composition_ = FromStd(ToStd(composition_) + character);
}

void IME_BUFFER::SetComposition(const WSTRING& text) { composition_ = WSTRING::CloneText(text); }

void IME_BUFFER::SelectCandidate(int32_t index, bool commitAll) {
    // An index without a candidate leaves the composition as typed, and the commit still runs.
    if (IME_CANDIDATE* candidate = At(index)) composition_ = candidate->GetLetter();
    Commit(commitAll);
}

void IME_BUFFER::SetCandidates(const std::vector<WSTRING>& texts) {
    // With "nix" composed and no candidates for it, the composition goes back to "ni"; the earlier
    // candidates stay listed and nothing is published here.
    if (!composition_.IsEmpty() && texts.empty()) {
        // The character that left no candidate is taken back.
        DeleteLast();
        return;
    }
    ClearCandidates();
    for (const WSTRING& text : texts) {
        if (text.GetLength() == 1 && text.GetText()[0] == 0x0008) continue;
        candidates_.push_back(std::make_unique<IME_CANDIDATE>(text));
        Items().push_back(candidates_.back().get());
    }
    Publish();
}

void IME_BUFFER::Commit(bool commitAll) {
    // The line takes the composition before either branch empties it: "ab" and "cd" become "abcd"
    // and nothing, and Publish then writes "abcd".
    line_ = FromStd(ToStd(line_) + ToStd(composition_));
    if (commitAll) Reset();
    else composition_.Clear();
    Publish();
}

void IME_BUFFER::Publish() {
    const WSTRING text = FromStd(ToStd(line_) + ToStd(composition_));
    // Every publish reaches the line's hook and viewers, changed or not.
    if (ValueEquals(currentInputLine_.Get(), text)) currentInputLine_.NotifyViewers();
    else currentInputLine_.Set(text);
    // This also replaces the -1 that ClearCandidates set, even when the list is empty.
    list_.GetIndexModel()->Set(0);
    NotifyViewers();
}

void IME_BUFFER::DeleteLast() {
    // A reference, so that the shortened text is stored back into the part it came from.
    WSTRING& from = composition_.IsEmpty() ? line_ : composition_;
    if (from.IsEmpty()) return;
    from = from.Left(from.GetLength() - 1);
}

void IME_BUFFER::GetLineAndComposition(WSTRING& line, WSTRING& composition) const {
    line = line_;
    composition = composition_;
}

void IME_BUFFER::SetLineAndComposition(const WSTRING& line, const WSTRING& composition) {
    line_ = WSTRING::CloneText(line);
    composition_ = WSTRING::CloneText(composition);
}

WSTRING IME_BUFFER::GetAllowedChars(IDIME* method, bool lowerCase) {
    if (method == nullptr) return WSTRING();
    if (!lowerCase) return method->GetAllowedCharactersAfter(composition_);
    WSTRING lowered = WSTRING::CloneText(composition_);
    lowered.MakeLower();
    return method->GetAllowedCharactersAfter(lowered);
}

void IME_BUFFER::InsertText(const WSTRING& text) { composition_ = FromStd(ToStd(composition_) + ToStd(text)); }

int32_t IME_BUFFER::FinishInput() {
    Commit(true);
    return 1;
}

WSTRING IME_BUFFER::GetText() { return FromStd(ToStd(line_) + ToStd(composition_)); }
