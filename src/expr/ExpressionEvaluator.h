#pragma once

#include <complex>
#include <cstddef>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace expr {

using Complex = std::complex<double>;

// Thrown by ExpressionEvaluator::Evaluate; what() is the message shown to the user.
class ExpressionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Evaluates the calculate expression of an output action: a small
// recursive-descent parser over complex numbers with a fixed function set.
// Callers make a fresh object for every evaluation; variables assigned in
// an expression live as long as the object.
class ExpressionEvaluator {
public:
    using Variables = std::map<std::string, Complex, std::less<>>;

    // The value of `text`; throws ExpressionError with the message on any error.
    Complex Evaluate(std::string_view text);

    // Real part with 5 significant digits in general notation, then
    // " + 2i" / " - 2i" when the imaginary part is not 0.
    static std::string FormatResult(Complex value);

    // Angles taken and given in degrees instead of radians; off by default.
    void SetDegreesMode(bool on) { mDegreesMode = on; }
    bool DegreesMode() const { return mDegreesMode; }

    // Set by the last Evaluate: an existing variable was assigned again.
    bool ReassignedVariable() const { return mReassignedVariable; }
    // Set by the last Evaluate: a variable was assigned.
    bool AssignedVariable() const { return mAssignedVariable; }
    const Variables& GetVariables() const { return mVariables; }

    // Parentheses and function calls nest no deeper than this; deeper text
    // fails with a message instead of exhausting the stack.
    static constexpr int kMaxNesting = 100;

private:
    using Pos = std::size_t;

    Complex Sum(Pos begin, Pos end, int nesting);
    Complex Term(Pos& pos, Pos end, int nesting);
    Complex SignedFactor(Pos& pos, Pos end, int nesting);
    Complex Factor(Pos& pos, Pos end, int nesting);
    bool TryFunction(Pos& pos, Pos end, int nesting, Complex& result);
    Complex Number(Pos& pos, Pos end);
    bool TryVariable(Pos& pos, Pos end, Complex& result) const;
    bool ConstantFollows(Pos pos, Pos after, Pos end, std::string_view name) const;
    Pos MatchingParenthesis(Pos open, Pos end);
    double Real(Complex value);

    [[noreturn]] void Fail(const char* message);
    [[noreturn]] void FailCharacter(char c);
    [[noreturn]] void FailToken(std::string_view token);

    char mMessage[2000] = {};  // formatted messages are built here before they are thrown
    bool mDegreesMode = false;
    bool mReassignedVariable = false;
    bool mAssignedVariable = false;
    Variables mVariables;
    std::string mText;  // the expression without white space
};

}  // namespace expr
