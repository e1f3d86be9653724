// IME_BUFFER: the keyboard's input-method buffer. It holds the committed
// line, the composition an input method is building and the candidates
// the method offers (the list model regional.keyboard.candidates, one
// entry with the member "letter" per candidate). Publish writes line plus
// composition into the keyboard's currentinputline model, whose change
// the keyboard copies into its target input.
//
// An input method borrows the buffer as its text target between Attach
// and Detach: inserted characters join the composition, a deletion takes
// the last composed character back and a refresh publishes. Main thread
// only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "basic/kvstring.h"
#include "databind/model_node.h"
#include "databind/value_models.h"
#include "kvcore/interface/idime.h"
#include "ui/description/pointer_list_model.h"

class IME_CANDIDATE : public MODEL_NODE {
public:
    explicit IME_CANDIDATE(const WSTRING& letter);
    ~IME_CANDIDATE() override;

    WSTRING GetLetter() { return letter_.Get(); }

private:
    WSTRING_VALUE_MODEL letter_;
};

// The candidate list only points at the entries: the buffer owns them.
class IME_BUFFER : public TEXT_INPUT_TARGET, public POINTER_LIST_MODEL<IME_CANDIDATE> {
public:
    // Empty line and composition, no candidates (current index -1),
    // static candidates. The line model is borrowed.
    explicit IME_BUFFER(WSTRING_VALUE_MODEL& currentInputLine);
    ~IME_BUFFER() override;

    // line = text, then Reset.
    virtual void SetLine(const WSTRING& text);
    // Empty composition, no candidates; the list tells its viewers.
    virtual void Reset();
    // Destroys every candidate; current index -1.
    virtual void ClearCandidates();
    virtual void AppendToComposition(char16_t character);
    virtual void SetComposition(const WSTRING& text);
    // A valid index makes that candidate the composition; then Commit.
    virtual void SelectCandidate(int32_t index, bool commitAll);
    // With an empty list while composing: DeleteLast only. Else the texts
    // (but a lone U+0008) become the candidates, then Publish.
    virtual void SetCandidates(const std::vector<WSTRING>& texts);
    virtual void Cancel() { Reset(); }
    // line += composition; commitAll resets, else only the composition
    // empties; then Publish.
    virtual void Commit(bool commitAll);
    // currentinputline = line + composition, notified even when equal;
    // the candidate index becomes 0 and the list tells its viewers.
    virtual void Publish();
    // The last character of the composition, else of the line; no Publish.
    virtual void DeleteLast();
    virtual bool IsCompositionEmpty() const { return composition_.IsEmpty(); }
    virtual bool HasCandidates() const { return !candidates_.empty(); }
    virtual WSTRING GetComposition() const { return composition_; }
    virtual void GetLineAndComposition(WSTRING& line, WSTRING& composition) const;
    // Stores both; no Publish.
    virtual void SetLineAndComposition(const WSTRING& line, const WSTRING& composition);
    // The static-candidates setting, a 32-bit value (1 at first); any
    // value but 0 means static.
    virtual void SetStaticCandidates(int32_t setting) { staticCandidates_ = setting; }
    virtual int32_t IsStaticCandidates() const { return staticCandidates_; }
    // The characters the method lets come next after the composition
    // (handed over lower-cased when asked; the stored composition stays);
    // empty without a method.
    virtual WSTRING GetAllowedChars(IDIME* method, bool lowerCase);

    // --- The input method's text target ---
    void InsertText(const WSTRING& text) override;
    void InsertChar(char16_t character) override { AppendToComposition(character); }
    // Commits everything; answers 1.
    int32_t FinishInput() override;
    void Refresh() override { Publish(); }
    void DeleteBeforeCursor() override { DeleteLast(); }
    bool IsEmpty() override { return line_.IsEmpty() && composition_.IsEmpty(); }
    WSTRING GetText() override;

    const WSTRING& GetLine() const { return line_; }

private:
    std::vector<std::unique_ptr<IME_CANDIDATE>> candidates_;
    WSTRING_VALUE_MODEL& currentInputLine_;
    WSTRING line_;
    WSTRING composition_;
    int32_t staticCandidates_ = 1;
};
