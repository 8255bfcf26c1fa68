/*
 * Plays the operator from a text script. The constructor parses all lines into actions_;
 * waitForInput runs them from next_ on until one gives the program input, and pop-ups take their
 * answers from queued answers, standing rules or the next line. As an observer of the Model the
 * object also writes statuses, notices, protocol lines and progress to the transcript. A text that
 * matches a `when` releases the line after it, which pumpInput runs while the program works.
 * Whatever does not fit ends in stop(), which throws ScriptStopped.
 */
#include "platform/ui/script.h"

#include "platform/core/clock.h"
#include "platform/core/number_text.h"
#include "platform/ui/values.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

namespace ui {

namespace {

// What the constructor checks a line against, and what run() returns for it. A new action word
// needs a row in the table below and a branch in run().
struct Syntax {
    const char *verb;
    std::size_t minArgs, maxArgs;
    bool input; // operator input: the program gets to run after it
};

// Words with the flag false are checks, notes and preparations: waitForInput runs through them in
// one go until it meets one with the flag true.
const Syntax syntaxes[] = {
    {"press", 2, 2, true},         {"set", 3, 3, true},           {"check", 3, 3, true},
    {"tab", 2, 2, true},           {"menu", 1, 1, true},          {"pick", 3, 4, true},
    {"cell", 4, 4, true},          {"close", 1, 1, true},         {"answer", 1, 1, false},
    {"answer-all", 2, 2, false},   {"expect-popup", 1, 2, false}, {"expect", 3, 3, false},
    {"expect-label", 3, 3, false}, {"expect-cell", 5, 5, false},  {"expect-rows", 3, 3, false},
    {"wait", 1, 1, false},         {"picture", 2, 2, false},      {"note", 1, 1, false},
    {"when", 2, 2, false},         {"press-all", 2, 2, false},
};

// What a `when` line can wait for, as the transcript names it.
bool isWatchKind(const std::string &word) { return word == "status" || word == "notice" || word == "protocol"; }

// Null for an unknown word. The constructor refuses such lines, so run() uses the result without a
// test.
const Syntax *syntaxOf(const std::string &verb)
{
    for (auto &s : syntaxes)
        if (verb == s.verb)
            return &s;
    return nullptr;
}

// One-line form of a text for the transcript and messages.
std::string quote(const std::string &text)
{
    std::string out = "\"";
    for (char ch : text) {
        if (ch == '\n')
            out += "\\n";
        else if (ch == '"')
            out += "\\\"";
        else if (ch == '\\')
            out += "\\\\";
        else
            out += ch;
    }
    return out + "\"";
}

// Leaves *value alone when the text is not a number, so callers must look at the result before
// using it.
bool parseNumber(const std::string &s, double *value)
{
    const std::optional<double> number = tv::readNumber(s);
    if (number)
        *value = *number;
    return number.has_value();
}

bool parseInt(const std::string &s, int *value)
{
    double v;
    // A number that differs from its floor, such as 2.5, is refused, and the bound of 1e9 keeps
    // the cast within the range of int.
    if (!parseNumber(s, &v) || v != std::floor(v) || std::fabs(v) > 1e9)
        return false;
    *value = static_cast<int>(v);
    return true;
}

std::string formatNumber(double v) { return tv::generalText(v, 10); }

// The tolerance is relative to b but never below 1e-9: 1000.0000005 matches 1000, where 1e-6 is
// allowed, and 0.000000002 does not match 0.
bool sameNumber(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)); }

// Splits a line into words and "quoted texts" (\n, \" and \\ inside quotes).
bool tokenize(const std::string &line, std::vector<std::string> *words, std::vector<bool> *quoted, std::string *error)
{
    // The two vectors grow together, so (*quoted)[n] tells whether word n stood in quotes. The
    // actions depend on it: for a list, "5" in quotes is a label and a bare 5 is a number.
    std::size_t i = 0;
    while (i < line.size()) {
        char ch = line[i];
        if (ch == ' ' || ch == '\t' || ch == '\r') {
            ++i;
        } else if (ch == '#') {
            // Outside quotes a # starts a comment, even straight after a word: "wait 5#long" gives
            // the words "wait" and "5".
            break;
        } else if (ch == '"') {
            std::string text;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && i < line.size()) {
                    char e = line[i++];
                    // After a backslash, n and t become newline and tab; any other character
                    // stands for itself, which also covers the quote and the backslash.
                    text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                } else {
                    text += c;
                }
            }
            if (!closed) {
                *error = "a quoted text is not closed";
                return false;
            }
            words->push_back(text);
            quoted->push_back(true);
        } else {
            // A quote or a # ends a word just as a blank does, so note"done" gives two words.
            std::size_t end = line.find_first_of(" \t\r#\"", i);
            if (end == std::string::npos)
                end = line.size();
            words->push_back(line.substr(i, end - i));
            quoted->push_back(false);
            i = end;
        }
    }
    return true;
}

const char *popupName(int kind)
{
    // Indexed by the PopupKind cast to int, so the order here has to be the order of that enum.
    static const char *names[] = {"message", "confirmation", "yes/no question", "file selection", "yes/no question"};
    return names[kind];
}

} // namespace

ScriptedOperator::ScriptedOperator(const std::string &text, std::string name, bool echo)
    : name_(std::move(name)), echo_(echo)
{
    // Words and argument counts are checked here, before anything runs. Panel and control names
    // are looked up only when a line runs, as a panel may be loaded later than the script.
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before empty lines are skipped, so messages give the line number of the text as
        // written.
        ++number;
        Action a;
        a.line = number;
        std::vector<std::string> words;
        std::string error;
        if (!tokenize(line, &words, &a.quoted, &error))
            throw ScriptStopped(name_ + " line " + std::to_string(number) + ": " + error);
        if (words.empty())
            continue;
        if (a.quoted[0])
            throw ScriptStopped(name_ + " line " + std::to_string(number) + ": a line starts with an action word");
        a.verb = words[0];
        a.args.assign(words.begin() + 1, words.end());
        // Drops the flag of the action word, so that quoted[i] belongs to args[i] from here on.
        a.quoted.erase(a.quoted.begin());
        const Syntax *s = syntaxOf(a.verb);
        if (!s)
            throw ScriptStopped(name_ + " line " + std::to_string(number) + ": unknown action '" + a.verb + "'");
        if (a.args.size() < s->minArgs || a.args.size() > s->maxArgs)
            throw ScriptStopped(name_ + " line " + std::to_string(number) + ": '" + a.verb + "' takes " +
                                std::to_string(s->minArgs) +
                                (s->maxArgs != s->minArgs ? " or " + std::to_string(s->maxArgs) : std::string()) +
                                " arguments, not " + std::to_string(a.args.size()));
        if (a.verb == "when" && !isWatchKind(a.args[0]))
            throw ScriptStopped(name_ + " line " + std::to_string(number) +
                                ": 'when' waits for status, notice or protocol, not '" + a.args[0] + "'");
        actions_.push_back(std::move(a));
    }
    // A `when` at the end or directly before another one is refused. Once seen() has stepped over
    // a `when`, pumpInput can therefore count on next_ being a line it can run.
    for (std::size_t i = 0; i < actions_.size(); ++i)
        if (actions_[i].verb == "when" && (i + 1 == actions_.size() || actions_[i + 1].verb == "when"))
            throw ScriptStopped(name_ + " line " + std::to_string(actions_[i].line) +
                                ": 'when' must be followed by the action it holds back");
    // Comes last on purpose: if the constructor throws, the destructor does not run, and the model
    // would be left with a pointer to an object that no longer exists.
    Model::instance().addObserver(this);
}

ScriptedOperator::~ScriptedOperator() { Model::instance().removeObserver(this); }

std::string ScriptedOperator::readScriptFile(const std::string &path)
{
    // Read as binary, so Windows line ends keep their '\r'; tokenize skips it as a blank.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ScriptStopped("the operator script " + path + " cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ScriptedOperator::transcriptText() const
{
    std::string out;
    for (auto &l : transcript_)
        out += l + "\n";
    return out;
}

// Script lines count from 1, so 0 can stand for "none left".
int ScriptedOperator::nextLine() const { return finished() ? 0 : actions_[next_].line; }

void ScriptedOperator::record(const std::string &line)
{
    transcript_.push_back(line);
    if (echo_)
        std::cout << line << std::endl;
}

// Always leaves by the exception, and callers rely on it: panelOf and controlOf would otherwise
// hand out 0 as if it were found. A line of 0 means that no particular script line is to blame.
// The flags are set before the throw, so if the program carries on to its end, waitForInput gives
// false instead of running further lines.
void ScriptedOperator::stop(int line, const std::string &why)
{
    std::string where = name_ + (line ? " line " + std::to_string(line) : std::string(" (after its last line)"));
    std::string text = where + ": " + why;
    record("stopped: " + text);
    // Nobody answers from now on: the program ends in order without its operator.
    stopped_ = true;
    Model::instance().setOperatorGone(true);
    throw ScriptStopped(text);
}

// ---- observing --------------------------------------------------------------------------

void ScriptedOperator::watchStatus(const std::string &panel, const std::string &control) { status_ = {panel, control}; }

// The control name stays empty because panelShown asks about the panel alone, with control 0.
void ScriptedOperator::watchNotice(const std::string &panel) { notice_ = {panel, ""}; }

void ScriptedOperator::watchProtocol(const std::string &panel, const std::string &control)
{
    protocol_ = {panel, control};
}

// A control of 0 asks about the panel alone, and an empty panel name means nothing is watched.
// Names are compared instead of handles, so a panel loaded again under a new handle is still
// recognised.
bool ScriptedOperator::watches(const Watched &w, int panel, int control) const
{
    const Model &m = Model::instance();
    const Panel *p = m.panel(panel);
    const Control *c = control ? m.control(panel, control) : nullptr;
    return !w.panel.empty() && p && p->constant == w.panel && (!control || (c && c->constant == w.control));
}

// Writes the text to the transcript, then checks it against the next line. A `when` of the same
// kind matches if its text occurs anywhere in the new one: "done" matches "step 3 done". next_
// then moves past it and released_ marks the line it held back. Until that line is taken, further
// texts are recorded but release nothing.
void ScriptedOperator::seen(const std::string &kind, const std::string &line, const std::string &text)
{
    record(kind + ": " + line);
    if (released_ || next_ >= actions_.size())
        return;
    const Action &a = actions_[next_];
    if (a.verb == "when" && a.args[0] == kind && text.find(a.args[1]) != std::string::npos) {
        ++next_;
        released_ = true;
    }
}

void ScriptedOperator::controlChanged(int panel, int control, Change what)
{
    if (what == Change::Value && watches(status_, panel, control)) {
        const std::string &text = Model::instance().control(panel, control)->text;
        // Setting the same status text again adds no transcript line and releases no `when`.
        if (text != lastStatus_) {
            lastStatus_ = text;
            seen("status", quote(text), text);
        }
    }
    if ((what == Change::Lines || what == Change::Value) && watches(protocol_, panel, control))
        recordProtocolLines(panel, control);
}

// Lines added since the last look; a box emptied or one of a new run starts over.
void ScriptedOperator::recordProtocolLines(int panel, int control)
{
    // protocolLines_ counts the lines already recorded. With 5 recorded and 7 in the box, the last
    // two are added; if the box then holds 2, the count starts over and both are recorded.
    const std::vector<std::string> &lines = Model::instance().control(panel, control)->lines;
    if (panel != protocolPanel_ || lines.size() < protocolLines_)
        protocolLines_ = 0;
    protocolPanel_ = panel;
    while (protocolLines_ < lines.size()) {
        const std::string &line = lines[protocolLines_++];
        seen("protocol", line, line);
    }
}

void ScriptedOperator::panelShown(int panel)
{
    // Unlike a status, a notice is recorded each time its panel is shown, even when the text has
    // not changed.
    if (!watches(notice_, panel, 0))
        return;
    for (auto &c : Model::instance().panel(panel)->controls)
        if (c->kind == CTRL_TEXT_BOX) {
            const std::string text = joinLines(c->lines);
            seen("notice", quote(text), text);
        }
}

// Long work gets a line at every tenth of the way, never one a step.
void ScriptedOperator::progressChanged()
{
    const Model &m = Model::instance();
    const Progress &p = m.progress();
    // One count for each piece of nested work: the outer goes on where it was.
    progressTenths_.resize(static_cast<std::size_t>(m.progressDepth()) + 1, 0);
    // The resize adds a zero on the way into nested work and drops it on the way out, so back()
    // belongs to the innermost work now running.
    int &tenths = progressTenths_.back();
    // Work that has ended or not yet made a step resets its count, so the next piece at this depth
    // reports from its first tenth again.
    if (!p.active() || p.done == 0) {
        tenths = 0;
        return;
    }
    // A jump from tenth 1 to tenth 4 gives one line, and a step back gives none.
    if (p.tenths() > tenths) {
        tenths = p.tenths();
        record("progress: " + progressText(p));
    }
}

// ---- waiting for the operator ---------------------------------------------------------------

bool ScriptedOperator::waitForInput(double /*timeoutSeconds*/)
{
    // The timeout plays no part: the script either gives input or is stopped. False is returned
    // only after quit() or stop().
    Model &m = Model::instance();
    if (m.hasPendingInput())
        return true;
    if (quit_ || stopped_)
        return false;
    // A released line that no event pass took is simply the next one now.
    released_ = false;
    if (pressForPopup())
        return true;
    while (next_ < actions_.size()) {
        // next_ moves on before the action runs, so a pop-up or text it sets off is matched with
        // the following line. The reference stays good because actions_ does not change after the
        // constructor.
        const Action &a = actions_[next_++];
        if (run(a))
            return true;
    }
    stop(0, "the script has ended but the program waits for the operator");
}

// The only place the operator acts while the program works: the line a `when`
// held back, once its text has appeared.
void ScriptedOperator::pumpInput()
{
    if (!released_ || quit_ || stopped_)
        return;
    // Cleared before the line runs, so that a text appearing during it can release the next
    // `when`.
    released_ = false;
    if (next_ < actions_.size())
        run(actions_[next_++]);
}

// A pop-up panel a `press-all` names, on top and not what the next line acts
// on, is dealt with as the rule says: a dialog that only some runs meet.
bool ScriptedOperator::pressForPopup()
{
    Model &m = Model::instance();
    if (m.popupStack().empty())
        return false;
    const int top = m.popupStack().back();
    const Panel *panel = m.panel(top);
    // The script's own line goes first if its first argument names the panel on top.
    if (next_ < actions_.size() && panel && !actions_[next_].args.empty() && actions_[next_].args[0] == panel->constant)
        return false;
    // The first rule for the panel is used. Its press is operator input like any other, so
    // waitForInput returns after it and the next script line stays where it is.
    for (const PressRule &rule : pressRules_)
        if (panel && rule.panel == panel->constant) {
            const std::string shown = rule.panel + " " + rule.control;
            record("> press " + shown + " (press-all)");
            const int control = m.findControl(top, rule.control);
            if (!control)
                stop(0, "panel " + rule.panel + " has no control " + rule.control);
            if (m.operatorPress(top, control) < 0)
                stop(0, "'press " + shown + "' refused: " + lastErrorText());
            return true;
        }
    return false;
}

// Gives a handle that exists: findPanel returns 0 for an unknown name, and stop() then throws.
int ScriptedOperator::panelOf(const Action &a, std::size_t arg)
{
    int panel = Model::instance().findPanel(a.args[arg]);
    if (!panel)
        stop(a.line, "there is no panel " + a.args[arg]);
    return panel;
}

// The name is tried first; a bare whole number can also give the control's id. The message takes
// the panel name from the argument before, so arg must be at least 1.
int ScriptedOperator::controlOf(const Action &a, int panel, std::size_t arg)
{
    const Model &m = Model::instance();
    int id = m.findControl(panel, a.args[arg]);
    int number = 0;
    if (!id && !a.quoted[arg] && parseInt(a.args[arg], &number) && m.control(panel, number))
        id = number;
    if (!id)
        stop(a.line, "panel " + a.args[arg - 1] + " has no control " + a.args[arg]);
    return id;
}

// Carries out one line and tells whether the program should now get to run. `shown` is the line
// put together again, with quotes, for the transcript and the messages. A check that fails does
// not return; it leaves through stop().
bool ScriptedOperator::run(const Action &a)
{
    Model &m = Model::instance();
    std::string shown = a.verb;
    for (std::size_t i = 0; i < a.args.size(); ++i)
        shown += " " + (a.quoted[i] ? quote(a.args[i]) : a.args[i]);
    // Input is recorded before it is carried out, so its line stands ahead of the texts it brings
    // about. The other words write no such line; `picture` and `note` record their own.
    const Syntax *syntax = syntaxOf(a.verb);
    if (syntax->input)
        record("> " + shown);

    // The model's operator calls give a negative code when they refuse. The script stops there,
    // since its later lines count on this one having worked.
    auto refused = [&](int rc) {
        if (rc < 0)
            stop(a.line, "'" + shown + "' refused: " + lastErrorText());
    };

    if (a.verb == "press") {
        int p = panelOf(a, 0);
        refused(m.operatorPress(p, controlOf(a, p, 1)));
    } else if (a.verb == "set") {
        int p = panelOf(a, 0);
        int c = controlOf(a, p, 1);
        const Control *ctrl = m.control(p, c);
        double v;
        // For a list, a quoted argument is compared with the labels and a bare number with the
        // item values; the first match is picked. A bare 3 means the item whose value is 3, not
        // the one at index 3.
        if (isListKind(ctrl->kind)) {
            int index = -1;
            for (std::size_t i = 0; i < ctrl->items.size(); ++i)
                if ((a.quoted[2] && ctrl->items[i].label == a.args[2]) ||
                    (!a.quoted[2] && parseNumber(a.args[2], &v) && ctrl->items[i].value == v)) {
                    index = static_cast<int>(i);
                    break;
                }
            if (index < 0)
                stop(a.line, a.args[0] + " " + a.args[1] + " has no item " + a.args[2]);
            refused(m.operatorPick(p, c, index));
        } else if (ctrl->kind == CTRL_STRING || ctrl->kind == CTRL_TEXT_BOX) {
            refused(m.operatorSetText(p, c, a.args[2]));
        } else {
            // Quotes mark text, so a quoted "5" is refused for a numeric control.
            if (a.quoted[2] || !parseNumber(a.args[2], &v))
                stop(a.line, "'" + a.args[2] + "' is not a number for the " + kindName(ctrl->kind) + " " + a.args[1]);
            refused(m.operatorSetValue(p, c, v));
        }
    } else if (a.verb == "check") {
        int p = panelOf(a, 0);
        int c = controlOf(a, p, 1);
        const Control *ctrl = m.control(p, c);
        if (ctrl->kind != CTRL_CHECK_BOX && ctrl->kind != CTRL_BINARY_SWITCH)
            stop(a.line, a.args[1] + " is a " + kindName(ctrl->kind) + ", not a check box or switch");
        if (a.args[2] != "on" && a.args[2] != "off")
            stop(a.line, "'check' takes on or off");
        refused(m.operatorSetValue(p, c, a.args[2] == "on" ? 1.0 : 0.0));
    } else if (a.verb == "tab") {
        int p = panelOf(a, 0);
        const Panel *panel = m.panel(p);
        // Looks through the panel's tab controls for a sheet with this name. The sheet's position
        // in the tab, counted from 0, is what the model is given.
        for (auto &c : panel->controls) {
            if (c->kind != CTRL_TAB)
                continue;
            for (std::size_t i = 0; i < c->tab.sheets.size(); ++i) {
                const Panel *sheet = m.panel(c->tab.sheets[i]);
                if (sheet && sheet->constant == a.args[1]) {
                    refused(m.operatorChooseTab(p, c->id, static_cast<int>(i)));
                    return true;
                }
            }
        }
        stop(a.line, "panel " + a.args[0] + " has no tab sheet " + a.args[1]);
    } else if (a.verb == "menu") {
        int bar = 0;
        int item = m.findMenuItem(a.args[0], &bar);
        if (!item)
            stop(a.line, "there is no menu item " + a.args[0]);
        refused(m.operatorChooseMenu(bar, item));
    } else if (a.verb == "pick") {
        int p = panelOf(a, 0);
        int c = controlOf(a, p, 1);
        const Control *ctrl = m.control(p, c);
        int index = -1;
        // A quoted argument is a label, a bare number the position from 0. That differs from
        // `set`, which takes a bare number for the item's value.
        if (a.quoted[2]) {
            for (std::size_t i = 0; i < ctrl->items.size(); ++i)
                if (ctrl->items[i].label == a.args[2])
                    index = static_cast<int>(i);
            if (index < 0)
                stop(a.line, a.args[1] + " has no item labelled " + quote(a.args[2]));
        } else if (!parseInt(a.args[2], &index)) {
            stop(a.line, "'pick' takes an item index from 0 or a \"label\"");
        }
        if (a.args.size() == 4 && a.args[3] != "double")
            stop(a.line, "'pick' takes only the word double after the item");
        refused(m.operatorPick(p, c, index, a.args.size() == 4));
    } else if (a.verb == "cell") {
        int p = panelOf(a, 0);
        int c = controlOf(a, p, 1);
        int col, row;
        if (!parseInt(a.args[2], &col) || !parseInt(a.args[3], &row))
            stop(a.line, "'cell' takes a column and a row number");
        // As a click would: into the table, onto the cell, and out again.
        int before = m.panel(p)->activeCtrl;
        // If the table already has the focus, it is taken away first, so that the next call really
        // enters the table.
        if (before == c)
            refused(m.operatorFocus(p, 0));
        refused(m.operatorFocus(p, c));
        refused(m.operatorActivateCell(p, c, Point{col, row}));
        refused(m.operatorFocus(p, 0));
    } else if (a.verb == "close") {
        refused(m.operatorClose(panelOf(a, 0)));
    } else if (a.verb == "answer" || a.verb == "expect-popup") {
        // An answer reached here is ahead of its pop-up and waits in the queue. When the pop-up
        // comes first, answerPopup takes the line from the script itself.
        answers_.push_back(answerFromLine(a));
    } else if (a.verb == "answer-all") {
        rules_.push_back({a.args[0], a.args[1]});
    } else if (a.verb == "press-all") {
        // By name: a dialog may be made only when it is first shown.
        pressRules_.push_back({a.args[0], a.args[1]});
    } else if (a.verb == "expect") {
        int p = panelOf(a, 0);
        expectValue(a, p, controlOf(a, p, 1));
    } else if (a.verb == "expect-label") {
        int p = panelOf(a, 0);
        const Control *ctrl = m.control(p, controlOf(a, p, 1));
        // A text message keeps what it shows in its text, other controls in their label.
        std::string label = ctrl->kind == CTRL_TEXT_MSG ? ctrl->text : ctrl->label;
        if (label != a.args[2])
            stop(a.line, a.args[0] + " " + a.args[1] + " reads " + quote(label) + ", not " + quote(a.args[2]));
    } else if (a.verb == "expect-rows") {
        int p = panelOf(a, 0);
        const Control *ctrl = m.control(p, controlOf(a, p, 1));
        int want;
        if (!parseInt(a.args[2], &want))
            stop(a.line, "'expect-rows' takes a number of rows");
        // Counts table rows, text lines or list items; -1 marks a control that has no rows.
        int have = ctrl->kind == CTRL_TABLE ? ctrl->table.numRows()
            : ctrl->kind == CTRL_TEXT_BOX   ? static_cast<int>(ctrl->lines.size())
            : isListKind(ctrl->kind)        ? static_cast<int>(ctrl->items.size())
                                            : -1;
        if (have != want)
            stop(a.line, a.args[0] + " " + a.args[1] + " has " + std::to_string(have) + " rows, not " + a.args[2]);
    } else if (a.verb == "expect-cell") {
        int p = panelOf(a, 0);
        const Control *ctrl = m.control(p, controlOf(a, p, 1));
        int col, row;
        double want;
        if (ctrl->kind != CTRL_TABLE || !parseInt(a.args[2], &col) || !parseInt(a.args[3], &row))
            stop(a.line, "'expect-cell' takes a table, a column and a row");
        // The script counts cells from 1 and names the column first, while the vectors count from
        // 0 with the row first: column 3, row 2 is rows[1][2]. The range has to be checked before
        // indexing.
        if (col < 1 || col > ctrl->table.numColumns() || row < 1 || row > ctrl->table.numRows())
            stop(a.line, a.args[1] + " has no cell (" + a.args[2] + ", " + a.args[3] + ")");
        const TableCell &cell = ctrl->table.rows[row - 1][col - 1];
        const bool text = ctrl->table.holdsText(cell);
        // Text cells must match exactly, number cells within the tolerance of sameNumber. If the
        // argument is not a number, && stops there and `want` is not read.
        bool ok = text ? cell.text == a.args[4] : parseNumber(a.args[4], &want) && sameNumber(cell.number, want);
        if (!ok)
            stop(a.line,
                 a.args[1] + " cell (" + a.args[2] + ", " + a.args[3] + ") holds " +
                     (text ? quote(cell.text) : formatNumber(cell.number)) + ", not " + a.args[4]);
    } else if (a.verb == "wait") {
        double seconds;
        if (!parseNumber(a.args[0], &seconds) || seconds < 0)
            stop(a.line, "'wait' takes a number of seconds");
        // The delay goes through the program's current clock, so that clock decides how the time
        // passes.
        tv::currentClock().delay(seconds);
    } else if (a.verb == "picture") {
        int p = panelOf(a, 0);
        if (SavePanelPicture(p, a.args[1]) < 0)
            stop(a.line, "picture of " + a.args[0] + " not saved: " + lastErrorText());
        record("picture: " + a.args[0] + " -> " + a.args[1]);
    } else if (a.verb == "note") {
        record("note: " + a.args[0]);
    } else if (a.verb == "when") {
        // Reached when the program waits for the operator and the text has not come; seen() steps
        // over a `when` that has matched. Both ways out stop the script, the first one with a
        // message that this kind is not watched at all.
        const Watched &w = a.args[0] == "status" ? status_ : a.args[0] == "notice" ? notice_ : protocol_;
        if (w.panel.empty())
            stop(a.line, "'when " + a.args[0] + "' waits for something this run does not watch");
        stop(a.line,
             "the program waits for the operator, but no " + a.args[0] + " showing " + quote(a.args[1]) +
                 " has appeared");
    }
    return syntax->input;
}

// Each branch sets `have` for the message and decides `ok` by the kind of control. Kinds without a
// value stop at once.
void ScriptedOperator::expectValue(const Action &a, int panel, int control)
{
    const Control *c = Model::instance().control(panel, control);
    const std::string &want = a.args[2];
    std::string have;
    bool ok = false;
    double v;
    if (isNumericKind(c->kind)) {
        have = formatNumber(c->number);
        // For a numeric control, a bare `on` stands for any value but 0 and `off` for 0 itself.
        if (!a.quoted[2] && (want == "on" || want == "off"))
            ok = (c->number != 0.0) == (want == "on");
        else
            ok = !a.quoted[2] && parseNumber(want, &v) && sameNumber(c->number, v);
    } else if (isListKind(c->kind)) {
        // An index outside the items means none is selected. `ok` stays false, so an expected
        // value fails with "no item" and nothing is read out of range.
        if (c->index < 0 || c->index >= static_cast<int>(c->items.size())) {
            have = "no item";
        } else {
            const ListItem &item = c->items[c->index];
            have = quote(item.label) + " (" + std::to_string(item.value) + ")";
            ok = a.quoted[2] ? item.label == want : parseNumber(want, &v) && item.value == v;
        }
    } else if (c->kind == CTRL_TEXT_BOX) {
        have = quote(joinLines(c->lines));
        ok = joinLines(c->lines) == want;
    } else if (isTextKind(c->kind)) {
        have = quote(c->text);
        ok = c->text == want;
    } else {
        stop(a.line, a.args[1] + " is a " + kindName(c->kind) + " and holds no value");
    }
    if (!ok)
        stop(a.line, a.args[0] + " " + a.args[1] + " holds " + have + ", not " + (a.quoted[2] ? quote(want) : want));
}

// ---- pop-ups ----------------------------------------------------------------------------------------

ScriptedOperator::Answer ScriptedOperator::answerFromLine(const Action &a)
{
    // An `expect-popup` with one argument leaves the answer unset; answerPopup then looks for it
    // on the next line.
    Answer ans;
    ans.line = a.line;
    if (a.verb == "answer") {
        ans.answer = a.args[0];
        ans.answerQuoted = a.quoted[0];
    } else {
        ans.expectText = a.args[0];
        if (a.args.size() == 2) {
            ans.answer = a.args[1];
            ans.answerQuoted = a.quoted[1];
        }
    }
    return ans;
}

std::string ScriptedOperator::answerPopup(PopupKind kind, const std::string &title, const std::string &text,
                                          const std::string &allLabel)
{
    std::string seen = std::string(popupName(static_cast<int>(kind))) + " pop-up " + quote(title) + ": " + quote(text);
    Answer ans;
    // A standing rule for the title wins over the next line, so that questions
    // asked in the middle of a long run leave the answers meant for its end.
    const auto rule = std::find_if(rules_.begin(), rules_.end(), [&](const auto &r) { return r.title == title; });
    // Answers queued by run() come first and leave the queue as they are used. A rule stays for
    // further pop-ups with its title. A script line is taken only if it is an `answer` or
    // `expect-popup`; with any other line next, the pop-up was not expected and the script stops.
    if (!answers_.empty()) {
        ans = answers_.front();
        answers_.pop_front();
    } else if (rule != rules_.end()) {
        ans.answer = rule->answer;
    } else if (next_ < actions_.size() &&
               (actions_[next_].verb == "answer" || actions_[next_].verb == "expect-popup")) {
        ans = answerFromLine(actions_[next_++]);
    } else {
        stop(next_ < actions_.size() ? actions_[next_].line : 0, "unexpected " + seen);
    }
    // The whole text must be equal; a part of it is not enough, as it is for `when`.
    if (ans.expectText && *ans.expectText != text)
        stop(ans.line, "expected a pop-up showing " + quote(*ans.expectText) + " but got the " + seen);
    // An expectation without an answer takes it from the next line.
    if (!ans.answer && next_ < actions_.size() && actions_[next_].verb == "answer")
        ans.answer = answerFromLine(actions_[next_++]).answer;
    // A message can only be acknowledged, so its answer may be left out.
    if (!ans.answer && kind == PopupKind::Message)
        ans.answer = "ok";
    if (!ans.answer)
        stop(ans.line, "no answer given for the " + seen);
    const std::string &answer = *ans.answer;
    // The third answer is written `all` or by its label.
    const bool forAll = kind == PopupKind::YesNoAll &&
        ((!ans.answerQuoted && answer == "all") || (ans.answerQuoted && answer == allLabel));
    // A message takes ok, a file selection a quoted path or the word cancel, and a question yes or
    // no, with the third answer just where the pop-up offers it.
    bool fits = kind == PopupKind::Message ? answer == "ok"
        : kind == PopupKind::File          ? ans.answerQuoted || answer == "cancel"
                                           : forAll || answer == "yes" || answer == "no";
    if (!fits)
        stop(ans.line, "the answer " + answer + " does not fit the " + seen);
    record(seen + " -> " + (ans.answerQuoted ? quote(answer) : answer));
    // The third answer comes back as "all" even when the script gave its label, so yesNoAllPopup
    // has one word to compare with.
    return forAll ? "all" : answer;
}

int ScriptedOperator::messagePopup(const std::string &title, const std::string &message)
{
    answerPopup(PopupKind::Message, title, message);
    return 0;
}

int ScriptedOperator::confirmPopup(const std::string &title, const std::string &message)
{
    return answerPopup(PopupKind::Confirm, title, message) == "yes" ? 1 : 0;
}

int ScriptedOperator::yesNoPopup(const std::string &title, const std::string &message)
{
    return answerPopup(PopupKind::YesNo, title, message) == "yes" ? 1 : 0;
}

int ScriptedOperator::yesNoAllPopup(const std::string &title, const std::string &message, const std::string &allLabel)
{
    const std::string answer = answerPopup(PopupKind::YesNoAll, title, message, allLabel);
    return answer == "all" ? VAL_ANSWER_YES_FOR_ALL : answer == "yes" ? VAL_ANSWER_YES : VAL_ANSWER_NO;
}

int ScriptedOperator::fileSelectPopup(const FileSelectOptions &options, std::string *path)
{
    // A file pop-up has no message, so the proposed file name takes its place; that is what
    // `expect-popup` is compared with.
    std::string answer = answerPopup(PopupKind::File, options.title, options.defaultFileSpec);
    if (answer == "cancel")
        return VAL_NO_FILE_SELECTED;
    *path = answer;
    // With an error code, exists() does not throw; a path that cannot be looked up counts as a new
    // file.
    std::error_code ec;
    return std::filesystem::exists(answer, ec) ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
}

void ScriptedOperator::quit(int code)
{
    // From now on waitForInput gives false and pumpInput does nothing, so script lines still left
    // are not run by them.
    quit_ = true;
    record("quit: " + std::to_string(code));
}

} // namespace ui
