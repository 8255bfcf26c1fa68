// The third answer to the failing-point question, "Да, для всех", in the whole
// program on the default bench: an as-found automatic verification answered
// once per series leaves the same protocol as one where every fault is
// answered yes.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "tests/support/program_run.h"

namespace {

using testsupport::countOf;

const std::string faultQuestion = "\"Не норма\": \"Полученное значение не соответствует норме.\\nПродолжить?\"";
std::string forAllStatus(const std::string &series)
{
    return "status: \"«Да, для всех»: поверка " + series + " идёт до конца серии без вопросов «Не норма»\"";
}

struct AsFound {
    testsupport::ProgramRun run;
    std::string protocol; // the file's bytes, but for its date and time lines
};

// Two runs seconds apart differ in their date and time lines only.
std::string withoutDates(const std::string &protocol)
{
    static const std::regex stamp(R"(\d\d-\d\d-\d{4}, \d\d:\d\d:\d\d\r\n)");
    return std::regex_replace(protocol, stamp, "");
}

// Voltage, then current, on the module as found. faultAnswers is written
// right after each series' cable answer.
AsFound verifyAsFound(const std::string &before, const std::string &voltageFaults, const std::string &currentFaults)
{
    const std::string folder = testsupport::enterFreshFolder("tarvo-for-all");
    testsupport::useBench("");
    AsFound result;
    result.run = testsupport::runProgram(R"(
press SI OK
menu MNU_SELECT_HP1412
press SI OK
tab MP PP
check PP auto_p on
answer-all "ТАРВО" ok
)" + before + R"(
press PP SET
expect-popup "Подключите кабель для измерения напряжения" yes
)" + voltageFaults + R"(
check PP MODE off
press PP SET
answer yes
)" + currentFaults + R"(
menu MNU_EXIT
answer yes
)");
    std::ifstream in(folder + "/tarvo.log", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    result.protocol = withoutDates(bytes.str());
    return result;
}

TEST(ForAllAnswer, OneAnswerASeriesLeavesTheProtocolOfEveryAnswerYes)
{
    const AsFound everyYes = verifyAsFound("answer-all \"Не норма\" yes", "", "");
    ASSERT_EQ(everyYes.run.stopped, "") << everyYes.run.transcript;
    const int asked = countOf(everyYes.run.transcript, faultQuestion + " -> yes");
    ASSERT_GT(asked, 100) << "the default module as found fails most of its points";

    // Both ways of writing the third answer; the current series asks again.
    const AsFound forAll = verifyAsFound("", "answer all", "answer \"Да, для всех\"");
    ASSERT_EQ(forAll.run.stopped, "") << forAll.run.transcript;
    EXPECT_TRUE(forAll.run.scriptFinished);
    EXPECT_EQ(countOf(forAll.run.transcript, faultQuestion), 2) << forAll.run.transcript;
    EXPECT_EQ(countOf(forAll.run.transcript, faultQuestion + " -> all"), 1);
    EXPECT_EQ(countOf(forAll.run.transcript, faultQuestion + " -> \"Да, для всех\""), 1);
    EXPECT_EQ(countOf(forAll.run.transcript, faultQuestion + " -> all\n" + forAllStatus("напряжения")), 1)
        << forAll.run.transcript;
    EXPECT_EQ(countOf(forAll.run.transcript, faultQuestion + " -> \"Да, для всех\"\n" + forAllStatus("тока")), 1);

    ASSERT_FALSE(everyYes.protocol.empty());
    EXPECT_TRUE(forAll.protocol == everyYes.protocol) << "the protocols differ";
}

// The third answer belongs to the one question that offers it: a yes/no
// question elsewhere refuses it, and the run stops naming the line.
TEST(ForAllAnswer, AQuestionWithoutTheThirdAnswerRefusesIt)
{
    testsupport::enterFreshFolder("tarvo-for-all");
    testsupport::useBench("");
    const testsupport::ProgramRun refused = testsupport::runProgram(R"(
press SI OK
menu MNU_SELECT_HP1412
press SI OK
tab MP PP
check PP auto_p on
press PP SET
expect-popup "Подключите кабель для измерения напряжения" all
)");
    EXPECT_NE(refused.stopped.find("the answer all does not fit the yes/no question pop-up \"Переключение кабеля\""),
              std::string::npos)
        << refused.stopped;
}

} // namespace
