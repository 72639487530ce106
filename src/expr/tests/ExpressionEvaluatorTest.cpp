/*
 * Checks ExpressionEvaluator from outside: two parameterised tables pair expression text with the
 * formatted result or the exact error message, each case on a fresh evaluator so no variables
 * carry over. Further tests cover the message buffer limit, the nesting limit, long flat
 * expressions, right-to-left grouping of sums, variables that persist within one evaluator,
 * degrees mode, rnd() and the result format.
 */
#include "expr/ExpressionEvaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace {

using expr::Complex;
using expr::ExpressionError;
using expr::ExpressionEvaluator;

// A fresh evaluator per call, so cases cannot see each other's variables or degrees mode.
std::string Calculate(const std::string& text) {
    ExpressionEvaluator evaluator;
    return ExpressionEvaluator::FormatResult(evaluator.Evaluate(text));
}

// The message of a failed evaluation, or "no error: <result>".
std::string ErrorOf(const std::string& text) {
    ExpressionEvaluator evaluator;
    try {
        return "no error: " + ExpressionEvaluator::FormatResult(evaluator.Evaluate(text));
    } catch (const ExpressionError& error) {
        return error.what();
    }
}

struct Case {
    const char* text;
    const char* expected;
};

// gtest finds this PrintTo by argument-dependent lookup and names a failing parameter by its
// expression text.
void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class Results : public ::testing::TestWithParam<Case> {};

// The expected strings are FormatResult output, so each case also checks rounding to 5 significant
// digits.
TEST_P(Results, EvaluateAndFormat) { EXPECT_EQ(Calculate(GetParam().text), GetParam().expected); }

// Example: 0X7fffffff is 2147483647, which prints as 2.1475e+09; 0x1FFFFFFFF keeps only its low 32
// bits and so equals 0xFFFFFFFF, which is -1.
INSTANTIATE_TEST_SUITE_P(Expressions, Results, ::testing::Values(
    // White space is removed everywhere, even inside numbers and names.
    Case{"", "0"}, Case{"   \t ", "0"}, Case{" 1 2 + s i n ( 0 ) ", "12"},
    // Signs: a run of signs flips the factor that follows it.
    Case{"1-2-3", "-4"}, Case{"-2*3", "-6"}, Case{"2*-3", "-6"}, Case{"--2", "2"},
    Case{"1+-2", "-1"}, Case{"1--2", "3"}, Case{"2*--3", "6"}, Case{"-(1-3)", "2"},
    // "*", "/" and "%" bind tighter than "+" and "-", and go left to right.
    Case{"2+3*4", "14"}, Case{"8/2/2", "2"}, Case{"2*3%4", "2"}, Case{"(2+3)*4", "20"},
    Case{"7%3", "1"}, Case{"-7%3", "-1"}, Case{"7.5%2", "1.5"}, Case{"((((2))))", "2"},
    // Literals: hexadecimal and binary are signed 32-bit.
    Case{"0x10+0b101", "21"}, Case{"0xFFFFFFFF", "-1"}, Case{"0X7fffffff", "2.1475e+09"},
    Case{"0x80000000", "-2.1475e+09"}, Case{"0B11*2", "6"}, Case{"0x1FFFFFFFF", "-1"},
    Case{".5", "0.5"}, Case{"5.", "5"}, Case{"1e3", "1000"}, Case{"2.5E-1", "0.25"},
    Case{"1e400", "inf"}, Case{"1e-400", "0"},
    // Imaginary numbers and the complex format.
    Case{"2i", "0 + 2i"}, Case{"1-2i", "1 - 2i"}, Case{"2i*2i", "-4"}, Case{"(1+2i)/(1-2i)", "-0.6 + 0.8i"},
    Case{"sqr(-4)", "0 + 2i"}, Case{"sqr(4/-2)", "0 + 1.4142i"}, Case{"sqr(cos(pi))", "0 + 1i"},
    // Constants: pi in any case, e only in lower case.
    Case{"PI", "3.1416"}, Case{"Pi", "3.1416"}, Case{"2*pi", "6.2832"}, Case{"e", "2.7183"}, Case{"ln(e)", "1"},
    // Functions; names in any case.
    Case{"max(3,5)", "3"}, Case{"min(3,5)", "5"}, Case{"MAX(5,3)", "3"}, Case{"Min(5,3)", "5"},
    Case{"max(-1,-2)", "-2"}, Case{"max((1),(2))", "1"}, Case{"max(max(1,2),3)", "1"},
    Case{"int(-2.7)", "-2"}, Case{"int(2.7)", "2"}, Case{"!(4)", "24"}, Case{"!(0)", "1"}, Case{"!(4.9)", "24"},
    Case{"!(170)", "7.2574e+306"}, Case{"!(1e300)", "inf"},
    Case{"abs(-3+4i)", "5"}, Case{"norm(3+4i)", "25"}, Case{"re(3+4i)", "3"}, Case{"im(3+4i)", "4"},
    Case{"pow(2,10)", "1024"}, Case{"int(pow(2,3))", "8"}, Case{"pow(-2,2)", "4"}, Case{"pow(-1,0.5)", "6.1232e-17 + 1i"},
    Case{"sqrn(27,3)", "3"}, Case{"pol(2,0)", "2"}, Case{"log(1000)", "3"}, Case{"ln(-1)", "0 + 3.1416i"},
    Case{"exp(0)", "1"}, Case{"cos(pi)", "-1"}, Case{"atan(1)*4", "3.1416"}, Case{"asin(1)", "1.5708"},
    Case{"tanh(0)+sinh(0)+cosh(0)", "1"}, Case{"cpx(0,1)", "1"}, Case{"cpx(-1,0)", "0"}, Case{"cpx(0,1)+x", "1"},
    // Typical output expressions after substitution of the offset value.
    Case{"(1234*2+1)/3", "823"}, Case{"int(1234/100)*100", "1200"}, Case{"0xff*2", "510"},
    // The result format: 5 significant digits, exponent form from 100000 on.
    Case{"42", "42"}, Case{"1.5", "1.5"}, Case{"123456", "1.2346e+05"}, Case{"99999", "99999"},
    Case{"0.0001", "0.0001"}, Case{"0.00001", "1e-05"}, Case{"1/3", "0.33333"}, Case{"0.1+0.2", "0.3"},
    Case{"x=5", "5"}, Case{"rnd(0)", "0"}));

class Errors : public ::testing::TestWithParam<Case> {};

// Compares what() of the thrown ExpressionError letter for letter.
TEST_P(Errors, ThrowTheMessage) { EXPECT_EQ(ErrorOf(GetParam().text), GetParam().expected); }

// Example: in "e(1)" the unknown token runs up to the ')' and reads 'e(1'; in "2(3)" the number 2
// is read and Term then meets '(' where it expects an operator.
INSTANTIATE_TEST_SUITE_P(Expressions, Errors, ::testing::Values(
    Case{"7%0", "Division by Zero"}, Case{"1/0", "Division by Zero"}, 
    Case{"1/(0i)", "Division by Zero"}, Case{"1%(2-2)", "Division by Zero"},
    Case{"!(-1)", "Factorial do not handle negative values"},
    Case{"E", "Syntax Error: 'E'"}, Case{"abc", "Syntax Error: 'abc'"}, Case{"2*abc+1", "Syntax Error: 'abc'"},
    Case{"pi2", "Syntax Error: 'pi2'"}, Case{"e(1)", "Syntax Error: 'e(1'"}, Case{"#*2", "Syntax Error: '#'"},
    Case{"2*", "Syntax Error"}, Case{"()", "Syntax Error"}, Case{"-", "Syntax Error"}, Case{"x=", "Syntax Error"},
    Case{"2(3)", "What ??? '('"}, Case{"2^3", "What ??? '^'"}, Case{"1,2", "What ??? ','"},
    Case{"(1))", "What ??? ')'"}, Case{"sin(1,2)", "What ??? ','"}, Case{"max(1,2,3)", "What ??? ','"},
    Case{"2e", "What ??? 'e'"}, Case{"1.2.3", "What ??? '.'"},
    Case{"(1", "Error: Missing ')'"}, Case{"sin(1", "Error: Missing ')'"}, Case{"max((1,2)", "Error: Missing ')'"},
    Case{"max(1)", "Error: Missing ','"}, Case{"max((1,2))", "Error: Missing ','"},
    Case{"int(2i)", "Error: Complex value"}, Case{"7%2i", "Error: Complex value"}, Case{"2i%7", "Error: Complex value"},
    Case{"max(1,2i)", "Error: Complex value"}, Case{"pol(1i,0)", "Error: Complex value"},
    Case{"1x=2", "Variable must begin with alpha"}, Case{"=2", "Variable must begin with alpha"},
    Case{"a_b=1", "A non alphanumeric value in variable"}, Case{"pi=3", "Error: Reserved name"},
    Case{"PI=3", "Error: Reserved name"}, Case{"e=1", "Error: Reserved name"}));

TEST(ExpressionErrors, LongTokenIsCutToTheMessageBuffer) {
    // 5000 unknown letters form one token.
    const std::string message = ErrorOf(std::string(5000, 'a'));
    // The 2000-byte buffer holds 1999 characters and the terminator, so the message stops at 1999.
    EXPECT_EQ(message.size(), 1999u);
    EXPECT_EQ(message.rfind("Syntax Error: 'aaa", 0), 0u);
}

TEST(ExpressionErrors, DeepNestingEndsWithAMessage) {
    const int depth = 100000;
    // With 100000 levels the check in Sum fails at level 101, long before the stack could run out;
    // nested function calls count the same way.
    EXPECT_EQ(ErrorOf(std::string(depth, '(') + "1" + std::string(depth, ')')), "Error: Expression nested too deeply");
    std::string functions;
    for (int i = 0; i < depth; ++i) functions += "sin(";
    functions += "0" + std::string(depth, ')');
    EXPECT_EQ(ErrorOf(functions), "Error: Expression nested too deeply");

    const int allowed = ExpressionEvaluator::kMaxNesting;
    // Exactly kMaxNesting parentheses put the innermost Sum at nesting 100, which still passes.
    EXPECT_EQ(Calculate(std::string(allowed, '(') + "7" + std::string(allowed, ')')), "7");
}

TEST(ExpressionErrors, LongFlatExpressionsNeedNoDeepStack) {
    std::string sum = "0";
    for (int i = 0; i < 200000; ++i) sum += "+1";
    // Sum collects its terms in a vector instead of recursing; 0 plus 200000 ones prints as 2e+05.
    EXPECT_EQ(Calculate(sum), "2e+05");
    std::string product = "1";
    for (int i = 0; i < 200000; ++i) product += "*-1";
    // Term loops over its factors; an even count of *-1 leaves 1.
    EXPECT_EQ(Calculate(product), "1");
}

TEST(ExpressionSums, TermsGroupFromTheRight) {
    // 0.1 + (0.2 + 0.3) differs in its last bit from (0.1 + 0.2) + 0.3.
    ExpressionEvaluator evaluator;
    // Compares the doubles exactly, so grouping the sum from the left would fail here.
    EXPECT_EQ(evaluator.Evaluate("0.1+0.2+0.3").real(), 0.1 + (0.2 + 0.3));
}

class Variables : public ::testing::Test {
protected:
    std::string Run(const std::string& text) { return ExpressionEvaluator::FormatResult(evaluator.Evaluate(text)); }
    ExpressionEvaluator evaluator;
};

TEST_F(Variables, AssignmentStoresTheValueAndSetsTheFlags) {
    // White space goes first, so the name is "speed".
    EXPECT_EQ(Run("speed = 2 * 60"), "120");
    EXPECT_FALSE(evaluator.ReassignedVariable());
    EXPECT_TRUE(evaluator.AssignedVariable());
    // A plain expression clears the assigned flag but keeps the variable.
    EXPECT_EQ(Run("speed/4"), "30");
    EXPECT_FALSE(evaluator.AssignedVariable());

    EXPECT_EQ(Run("speed=speed+1"), "121");
    EXPECT_TRUE(evaluator.ReassignedVariable());
    EXPECT_TRUE(evaluator.AssignedVariable());
    EXPECT_EQ(evaluator.GetVariables().at("speed"), Complex(121, 0));

    // A failed evaluation clears the flags and assigns nothing.
    EXPECT_THROW(evaluator.Evaluate("other=1/0"), ExpressionError);
    EXPECT_FALSE(evaluator.AssignedVariable());
    EXPECT_EQ(evaluator.GetVariables().count("other"), 0u);
}

TEST_F(Variables, NamesAreCaseSensitiveAndTheLongestMatches) {
    Run("ab=2");
    Run("abc=3");
    EXPECT_EQ(Run("abc*10"), "30");
    EXPECT_EQ(Run("ab*10"), "20");
    // Names compare with case, so AB matches neither ab nor abc and is a syntax error.
    EXPECT_THROW(Run("AB"), ExpressionError);
    // A variable is read before the constants; only "pi", "PI" and "e" are reserved.
    Run("Pi=2");
    EXPECT_EQ(Run("Pi"), "2");
    EXPECT_EQ(Run("pi"), "3.1416");
}

TEST_F(Variables, CpxCreatesXAndTestsItsRange) {
    EXPECT_EQ(Run("cpx(0,1)"), "1");
    // Calling cpx() alone created x with the value 0.
    EXPECT_EQ(evaluator.GetVariables().at("x"), Complex(0, 0));
    Run("x=5");
    EXPECT_EQ(Run("cpx(0,5)"), "0");
    EXPECT_EQ(Run("cpx(5,6)"), "1");
    // The upper bound is excluded: 5 is not below 5.
    EXPECT_EQ(Run("cpx(5,5)"), "0");
}

TEST(DegreesMode, IsOffByDefaultAndConvertsAnglesWhenOn) {
    ExpressionEvaluator evaluator;
    EXPECT_FALSE(evaluator.DegreesMode());
    // With the mode off, 90 is radians: sin(90) is about 0.893997, which prints as 0.894.
    EXPECT_EQ(ExpressionEvaluator::FormatResult(evaluator.Evaluate("sin(90)")), "0.894");
    evaluator.SetDegreesMode(true);
    EXPECT_EQ(ExpressionEvaluator::FormatResult(evaluator.Evaluate("sin(90)")), "1");
    EXPECT_EQ(ExpressionEvaluator::FormatResult(evaluator.Evaluate("cos(180)")), "-1");
    EXPECT_EQ(ExpressionEvaluator::FormatResult(evaluator.Evaluate("asin(1)")), "90");
    EXPECT_EQ(ExpressionEvaluator::FormatResult(evaluator.Evaluate("atan(1)")), "45");
    // pol(2,60) in degrees is 2(cos 60° + i sin 60°), whose real part is 1.
    EXPECT_EQ(ExpressionEvaluator::FormatResult(evaluator.Evaluate("re(pol(2,60))")), "1");
}

TEST(Random, ScalesEachPartByAFreshDrawAndVariesAcrossEvaluators) {
    std::set<double> reals;
    for (int i = 0; i < 50; ++i) {
        ExpressionEvaluator evaluator;  // a fresh object each time, as the output worker makes them
        // The generator is shared by the process, so fresh evaluators continue one sequence
        // instead of repeating it.
        const Complex r = evaluator.Evaluate("rnd(10)");
        ASSERT_GE(r.real(), 0.0);
        ASSERT_LE(r.real(), 10.0);
        ASSERT_EQ(r.imag(), 0.0);
        reals.insert(r.real());
        const Complex c = evaluator.Evaluate("rnd(10+10i)");
        ASSERT_GE(c.imag(), 0.0);
        ASSERT_LE(c.imag(), 10.0);
        // The two parts come from different draws.
        EXPECT_NE(c.real(), c.imag());
    }
    EXPECT_GT(reals.size(), 45u);
}

TEST(FormatResult, WritesSignedImaginaryParts) {
    EXPECT_EQ(ExpressionEvaluator::FormatResult(Complex(-1.5, -0.25)), "-1.5 - 0.25i");
    EXPECT_EQ(ExpressionEvaluator::FormatResult(Complex(0, 1234567)), "0 + 1.2346e+06i");
    // -0 compares equal to 0, so no imaginary suffix is written.
    EXPECT_EQ(ExpressionEvaluator::FormatResult(Complex(7, -0.0)), "7");
}

}  // namespace
