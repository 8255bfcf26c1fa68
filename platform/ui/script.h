// The scripted operator: a plain-text script of operator actions that drives
// the model with no window, answers pop-ups, and keeps a transcript of what
// the operator would have seen. Syntax: docs/scripted-operator.md.
#pragma once

#include "platform/ui/frontend.h"
#include "platform/ui/model.h"

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ui {

// The run cannot go on as the script says. Thrown out of the front-end call
// the program is in, so the program unwinds to whoever started it.
class ScriptStopped : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ScriptedOperator : public Frontend, private ModelObserver {
public:
    // Throws ScriptStopped when the text has a syntax error (naming the line).
    explicit ScriptedOperator(const std::string &text, std::string name = "script", bool echo = false);
    // Reads a script file; throws ScriptStopped when it cannot be read.
    static std::string readScriptFile(const std::string &path);
    ~ScriptedOperator() override;
    ScriptedOperator(const ScriptedOperator &) = delete;
    ScriptedOperator &operator=(const ScriptedOperator &) = delete;

    // Echo every transcript line to stdout as it is recorded.
    void setEcho(bool echo) { echo_ = echo; }

    // What the transcript follows besides the operator's actions and the
    // pop-ups, and what a `when` line waits for. The program that runs the
    // script names its panels and controls by their constants; nothing is
    // watched unless named.
    //   status line: each new text of a string control       -> status: "…"
    //   notice: its text box each time the panel is shown    -> notice: "…"
    //   protocol: each line added to a text box              -> protocol: …
    void watchStatus(const std::string &panel, const std::string &control);
    void watchNotice(const std::string &panel);
    void watchProtocol(const std::string &panel, const std::string &control);

    const std::vector<std::string> &transcript() const { return transcript_; }
    std::string transcriptText() const;
    // True when every line of the script has been carried out.
    bool finished() const { return next_ >= actions_.size(); }
    // Script line of the next action, 0 when finished.
    int nextLine() const;

    // Frontend
    bool waitForInput(double timeoutSeconds) override;
    // Carries out the line after a `when` whose text has appeared.
    void pumpInput() override;
    int messagePopup(const std::string &title, const std::string &message) override;
    int confirmPopup(const std::string &title, const std::string &message) override;
    int yesNoPopup(const std::string &title, const std::string &message) override;
    int fileSelectPopup(const FileSelectOptions &options, std::string *path) override;
    int yesNoAllPopup(const std::string &title, const std::string &message, const std::string &allLabel) override;
    void quit(int code) override;

    struct Action {
        int line = 0;
        std::string verb;
        std::vector<std::string> args;
        std::vector<bool> quoted; // per argument: written in quotes
    };

private:
    struct Answer {
        int line = 0;
        std::optional<std::string> expectText;
        std::optional<std::string> answer; // yes, no, ok, cancel, or a path
        bool answerQuoted = false;
    };
    struct AnswerRule {
        std::string title;
        std::string answer;
    };
    enum class PopupKind { Message, Confirm, YesNo, File, YesNoAll };
    struct Watched {
        std::string panel, control; // constants; an empty panel watches nothing
    };

    // ModelObserver
    void controlChanged(int panel, int control, Change what) override;
    void panelShown(int panel) override;
    void progressChanged() override;

    bool run(const Action &a); // true when it was operator input
    // Returns the answer as written; the third answer of a YesNoAll question as "all".
    std::string answerPopup(PopupKind kind, const std::string &title, const std::string &text,
                            const std::string &allLabel = {});
    Answer answerFromLine(const Action &a);
    [[noreturn]] void stop(int line, const std::string &why);
    void record(const std::string &line);
    bool pressForPopup();
    int panelOf(const Action &a, std::size_t arg);
    int controlOf(const Action &a, int panel, std::size_t arg);
    void expectValue(const Action &a, int panel, int control);
    bool watches(const Watched &w, int panel, int control) const;
    void recordProtocolLines(int panel, int control);
    // A watched text appeared: recorded, and it releases a `when` waiting for it.
    void seen(const std::string &kind, const std::string &line, const std::string &text);

    std::string name_;
    bool echo_;
    std::vector<Action> actions_;
    std::size_t next_ = 0;
    std::deque<Answer> answers_;
    std::vector<AnswerRule> rules_;
    struct PressRule {
        std::string panel, control; // constants: "WC", "OK"
    };
    std::vector<PressRule> pressRules_;
    std::vector<std::string> transcript_;
    Watched status_, notice_, protocol_;
    std::string lastStatus_;
    int protocolPanel_ = 0;
    std::size_t protocolLines_ = 0;
    bool released_ = false;           // the line after a `when` is due at the next event pass
    std::vector<int> progressTenths_; // of each long work under way, already in the transcript
    bool quit_ = false;
    bool stopped_ = false;
};

} // namespace ui
