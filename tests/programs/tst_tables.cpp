// The step tables as the brick takes them: every step a statement whose
// arguments pass the one shared argument check, and arguments in the table's order.

#include "common/CallRules.h"
#include "programs/Programs.h"

#include <gtest/gtest.h>

namespace {

using dravik::Op;
using dravik::Value;

// The asserts guard the lines after them. An empty body would let the loop pass without a check,
// and a null info would be dereferenced for its name. The expects let the walk go on to the
// remaining steps, so one run lists several faults with caption and step number.
TEST(ProgramTables, EveryStepIsAStatementWithFittingArguments)
{
    for (const programs::Program* p : programs::builtIn()) {
        ASSERT_FALSE(p->body.empty()) << p->caption;
        for (std::size_t i = 0; i < p->body.size(); ++i) {
            const programs::Step& step = p->body[i];
            const dravik::OperationInfo* info = dravik::findOperation(static_cast<int>(step.op));
            ASSERT_NE(info, nullptr) << p->caption << ", step " << i;
            EXPECT_TRUE(info->statement()) << p->caption << ", step " << i << ": " << info->name;
            const dravik::Result<> checked = dravik::checkArguments(*info, programs::arguments(step));
            EXPECT_TRUE(checked.ok()) << p->caption << ", step " << i << ": " << info->name;
        }
    }
}

// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// letters and digits.
struct Case {
    const char* name;
    programs::Step step;
    std::vector<Value> args;
};

class Arguments : public ::testing::TestWithParam<Case> {};

TEST_P(Arguments, FollowTheOperationTable)
{
    EXPECT_EQ(programs::arguments(GetParam().step), GetParam().args);
}

const QString k012 = QStringLiteral("012");

// The motor list goes first as text, then the numbers as int16: "012" with {2, 7} gives three
// values. LoopEnd takes no list and gives no values, while MotorsOff without a list still gives
// one, an empty text.
INSTANTIATE_TEST_SUITE_P(
    Steps, Arguments,
    ::testing::Values(
        Case{"None", programs::call(Op::LoopEnd), {}},
        Case{"MotorList", programs::call(Op::MotorsOn, "02"), {Value::text(QStringLiteral("02"))}},
        Case{"MotorListThenNumbers", {Op::MotorsPower, "012", {2, 7}},
             {Value::text(k012), Value::int16(2), Value::int16(7)}},
        Case{"FiveNumbers", programs::call(Op::WhileBegin, 0, 1, 3, 2, -1),
             {Value::int16(0), Value::int16(1), Value::int16(3), Value::int16(2), Value::int16(-1)}},
        Case{"MissingMotorListIsEmptyText", programs::call(Op::MotorsOff), {Value::text(QString())}}),
    [](const ::testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

} // namespace
