/*
 * Evaluates text expressions over complex numbers by recursive descent. Evaluate strips white
 * space and splits off an optional "name=" assignment. Sum splits a range at "+" and "-", Term
 * applies "*", "/" and "%" left to right, SignedFactor folds leading signs, and Factor reads a
 * parenthesised sum, a function call, a literal, a variable or a constant. These four read the
 * stripped text mText by index, each within a half-open range [pos, end), so an inner call never
 * looks past its closing parenthesis. Errors leave through Fail and its siblings, which format
 * mMessage and throw ExpressionError.
 */
#include "ExpressionEvaluator.h"

#include "RandomSource.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include <locale.h>

namespace expr {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kE = 2.718281828459045;

// The C library's classification in the "C" locale, whatever locale the program runs in.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAlnum(char c) { return IsAlpha(c) || IsDigit(c); }
char ToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsOperator(char c) { return c == '+' || c == '-' || c == '*' || c == '/' || c == '%'; }
// Where a token that names nothing ends, and what may follow "pi" and "e".
bool EndsToken(char c) { return IsOperator(c) || c == ',' || c == ')'; }

// The value of a hexadecimal digit in either case, or -1; RegisterLiteral also uses it for binary
// digits by rejecting any value of 2 or more.
int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    c = ToLower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The digits of a "0x" (4 bits a digit) or "0b" (1 bit) literal from `pos`
// on, wrapped like a 32-bit register: only the last 32 bits count.
Complex RegisterLiteral(std::string_view text, std::size_t& pos, std::size_t end, int bitsPerDigit) {
    // Shifting left drops the high bits, so 0x1FFFFFFFF keeps its low 32 bits 0xFFFFFFFF, and
    // reading those as int32_t gives -1.
    std::uint32_t bits = 0;
    for (; pos < end; ++pos) {
        const int digit = HexValue(text[pos]);
        // The first character that is not a digit of this base ends the literal and is left for
        // Term, so "0b12" reads 1 and then fails on '2'; "0x" with no digits gives 0.
        if (digit < 0 || digit >= (1 << bitsPerDigit)) break;
        bits = (bits << bitsPerDigit) | static_cast<std::uint32_t>(digit);
    }
    return Complex(static_cast<double>(static_cast<std::int32_t>(bits)), 0.0);
}

// A zero imaginary part is always +0: a -0 would send sqr(), ln() and the
// like to the other side of their branch cut (sqr(-4) must give +2i).
Complex Canonical(Complex z) {
    // -0 compares equal to 0, so this catches both zeros and rewrites them as +0.
    if (z.imag() == 0) z.imag(0.0);
    return z;
}

// Subtracting from 0.0 instead of using unary minus turns a zero part into +0, never -0, so "-0"
// formats as "0".
Complex Negate(Complex z) { return Canonical(Complex(0.0 - z.real(), 0.0 - z.imag())); }

Complex Multiply(Complex a, Complex b) {
    // Real operands take the plain double product, which is correctly rounded and leaves the
    // imaginary part +0.
    if (a.imag() == 0 && b.imag() == 0) return Complex(a.real() * b.real(), 0.0);
    return Canonical(a * b);
}

Complex Divide(Complex a, Complex b) {
    // Real by real is one correctly rounded double division, so "8/2/2" is exactly 2.
    if (a.imag() == 0 && b.imag() == 0) return Complex(a.real() / b.real(), 0.0);
    return Canonical(a / b);
}

// a to the power b. Real operands with a real answer use the real power,
// so pow(2,3) is exactly 8 and pow(-2,2) exactly 4.
Complex Power(Complex a, Complex b) {
    // pow(-2,2) has a negative base but an integer exponent, so it takes this branch and gives
    // exactly 4; pow(-1,0.5) does not and goes to the complex power, giving 6.1232e-17 + 1i.
    if (a.imag() == 0 && b.imag() == 0 && (a.real() >= 0 || b.real() == std::trunc(b.real()))) {
        return Complex(std::pow(a.real(), b.real()), 0.0);
    }
    // A real exponent uses the complex-base, real-exponent overload; only a complex exponent needs
    // the fully complex power.
    if (b.imag() == 0) return Canonical(std::pow(a, b.real()));
    return Canonical(std::pow(a, b));
}

// Text to double as the C library converts it, independent of the locale.
double ToDouble(const char* first, const char* last) {
    double value = 0;
    // from_chars ignores the locale's decimal separator; Number has already cut out exactly the
    // characters of the literal, so no sign or trailing text reaches it.
    auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc()) return value;
    if (ec != std::errc::result_out_of_range) return 0.0;  // "." alone: no digits, as strtod gives
    // Overflow and underflow: strtod's HUGE_VAL or 0.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    // strtod needs a terminated string, and [first, last) is a slice of the whole expression, so
    // the slice is copied first.
    std::string copy(first, last);
    // strtod_l with the "C" locale keeps '.' as the separator; plain strtod is the fallback when
    // newlocale failed.
    return cLocale ? strtod_l(copy.c_str(), nullptr, cLocale) : std::strtod(copy.c_str(), nullptr);
}

// The random table is shared by the whole process and filled from the clock
// on the first draw; output threads and monitor pages draw concurrently.
std::mutex gRandomMutex;  // guards gRandom
// constinit makes the all-zero table part of static initialisation, so it exists before any
// dynamic initialiser runs.
constinit RandomSource gRandom;
std::once_flag gRandomSeeded;

std::pair<std::uint32_t, std::uint32_t> DrawRandomPair() {
    // Seeding happens once per process, on the first rnd(); threads that call at the same time
    // wait inside call_once until it finishes.
    std::call_once(gRandomSeeded, [] {
        auto wall = std::chrono::system_clock::now().time_since_epoch().count();
        auto steady = std::chrono::steady_clock::now().time_since_epoch().count();
        std::lock_guard lock(gRandomMutex);
        gRandom.Seed(static_cast<std::uint64_t>(wall) ^ (static_cast<std::uint64_t>(steady) << 17));
    });
    std::lock_guard lock(gRandomMutex);
    // Both words are drawn under one lock, so the pair is two consecutive outputs even while other
    // threads draw.
    std::uint32_t first = gRandom.Draw();
    std::uint32_t second = gRandom.Draw();
    return {first, second};
}

// One entry per function the parser knows; TryFunction switches on it after finding the name in
// kFunctions.
enum class Function {
    Abs, Asin, Acos, Atan, Cos, Cosh, Cpx, Exp, Im, Int, Ln, Log, Max, Min, Norm,
    Pow, Pol, Re, Rnd, Sqr, Sin, Sqrn, Sinh, Tan, Tanh, Factorial,
};

struct FunctionName {
    std::string_view name;  // lower case, with its "("
    int arguments;
    Function function;
};

// Every name ends with its '(' so no entry is a prefix of another ("sin(" never matches
// "sinh(..."), and the order of the table does not change which one TryFunction finds.
constexpr std::array kFunctions = {
    FunctionName{"abs(", 1, Function::Abs},   FunctionName{"asin(", 1, Function::Asin},
    FunctionName{"acos(", 1, Function::Acos}, FunctionName{"atan(", 1, Function::Atan},
    FunctionName{"cos(", 1, Function::Cos},   FunctionName{"cosh(", 1, Function::Cosh},
    FunctionName{"cpx(", 2, Function::Cpx},   FunctionName{"exp(", 1, Function::Exp},
    FunctionName{"im(", 1, Function::Im},     FunctionName{"int(", 1, Function::Int},
    FunctionName{"ln(", 1, Function::Ln},     FunctionName{"log(", 1, Function::Log},
    FunctionName{"max(", 2, Function::Max},   FunctionName{"min(", 2, Function::Min},
    FunctionName{"norm(", 1, Function::Norm}, FunctionName{"pow(", 2, Function::Pow},
    FunctionName{"pol(", 2, Function::Pol},   FunctionName{"re(", 1, Function::Re},
    FunctionName{"rnd(", 1, Function::Rnd},   FunctionName{"sqr(", 1, Function::Sqr},
    FunctionName{"sin(", 1, Function::Sin},   FunctionName{"sqrn(", 2, Function::Sqrn},
    FunctionName{"sinh(", 1, Function::Sinh}, FunctionName{"tan(", 1, Function::Tan},
    FunctionName{"tanh(", 1, Function::Tanh}, FunctionName{"!(", 1, Function::Factorial},
};

// Lower-cases only the text, so `lowerName` must already be lower case; a text shorter than the
// name never matches.
bool StartsWithNoCase(std::string_view text, std::string_view lowerName) {
    if (text.size() < lowerName.size()) return false;
    for (std::size_t i = 0; i < lowerName.size(); ++i) {
        if (ToLower(text[i]) != lowerName[i]) return false;
    }
    return true;
}

// Truncates first, so !(4.9) is 4! = 24, and 0 or 1 gives 1; negative values are rejected by the
// caller before this runs.
double Factorial(double x) {
    // NaN passes through instead of giving 1.
    if (std::isnan(x)) return x;
    const double n = std::trunc(x);
    double product = 1;
    // From 171 on the product is infinite; stopping there also bounds the loop.
    for (double k = 2; k <= n && !std::isinf(product); ++k) product *= k;
    return product;
}

}  // namespace

Complex ExpressionEvaluator::Evaluate(std::string_view text) {
    // The flags are cleared before anything can throw, so after a failed evaluation both read
    // false.
    mReassignedVariable = false;
    mAssignedVariable = false;
    // mText keeps no white space at all, so "1 2" reads as 12 and "s i n" as sin; every later
    // position indexes this copy.
    mText.clear();
    mText.reserve(text.size());
    for (char c : text) {
        if (!IsSpace(c)) mText.push_back(c);
    }
    // An empty or all-space expression is 0, not an error.
    if (mText.empty()) return Complex(0.0, 0.0);

    // Only the first '=' splits; a second one stays in the value text, so "x==2" fails on the
    // unknown token "=2".
    const Pos equals = mText.find('=');
    if (equals == std::string::npos) return Sum(0, mText.size(), 0);

    // The value is evaluated before the name is checked, so "x=" fails with "Syntax Error"; an
    // error in either part leaves mVariables unchanged because the insert comes last.
    const Complex value = Sum(equals + 1, mText.size(), 0);
    const std::string_view name(mText.data(), equals);
    if (name.empty() || !IsAlpha(name.front())) Fail("Variable must begin with alpha");
    if (!std::all_of(name.begin(), name.end(), IsAlnum)) Fail("A non alphanumeric value in variable");
    // Only these three spellings are reserved; "Pi" is a legal name, and since Factor reads
    // variables before constants it then hides the constant in that spelling.
    if (name == "e" || name == "PI" || name == "pi") Fail("Error: Reserved name");
    const bool existed = mVariables.find(name) != mVariables.end();
    mVariables.insert_or_assign(std::string(name), value);
    mReassignedVariable = existed;
    mAssignedVariable = true;
    return value;
}

std::string ExpressionEvaluator::FormatResult(Complex value) {
    // to_chars with a precision is printf's "%.5g" in the "C" locale, which is
    // what a stream with precision 5 writes in its default float format.
    char buffer[64];
    auto append = [&buffer](std::string& out, double number) {
        // 64 bytes hold any double at 5 significant digits in general notation, e.g.
        // "-1.2346e+308".
        auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 5);
        out.append(buffer, result.ptr);
    };
    std::string text;
    // The real part is always written, even when 0, so 2i prints as "0 + 2i".
    append(text, value.real());
    // -0 compares equal to 0, so a negative-zero imaginary part writes nothing.
    if (value.imag() != 0) {
        text += value.imag() < 0 ? " - " : " + ";
        // The sign goes into the separator and the magnitude after it, so -0.25 becomes "... -
        // 0.25i".
        append(text, std::fabs(value.imag()));
        text += 'i';
    }
    return text;
}

// Each Term stops at '+' or '-' and leaves pos on it; the next Term's SignedFactor takes that sign
// as part of its factor. Example: "1-2-3" gives terms 1, -2 and -3, summed as 1 + (-2 + -3) = -4.
Complex ExpressionEvaluator::Sum(Pos begin, Pos end, int nesting) {
    // Each parenthesis and each function argument adds one level; checking on entry bounds the
    // recursion depth.
    if (nesting > kMaxNesting) Fail("Error: Expression nested too deeply");
    Pos pos = begin;
    const Complex first = Term(pos, end, nesting);
    if (pos >= end) return first;
    // Each "+" or "-" starts the sum of the rest, so terms group from the
    // right: a + (b + (c + d)). Kept iterative so a long sum needs no stack.
    const Complex second = Term(pos, end, nesting);
    // The one- and two-term cases return without building the vector.
    if (pos >= end) return first + second;
    std::vector<Complex> terms{first, second};
    while (pos < end) terms.push_back(Term(pos, end, nesting));
    Complex total = terms.back();
    for (auto it = terms.rbegin() + 1; it != terms.rend(); ++it) total = *it + total;
    return total;
}

// Consumes factors joined by '*', '/' and '%' left to right and stops at '+', '-' or the end; any
// other character is not an operator and fails, so "2(3)" fails on '('.
Complex ExpressionEvaluator::Term(Pos& pos, Pos end, int nesting) {
    Complex term = SignedFactor(pos, end, nesting);
    while (pos < end) {
        const char op = mText[pos];
        if (op == '+' || op == '-') break;
        if (op != '*' && op != '/' && op != '%') FailCharacter(op);
        ++pos;
        const Complex factor = SignedFactor(pos, end, nesting);
        if (op == '*') {
            term = Multiply(term, factor);
            continue;
        }
        // Checked for both '/' and '%'; a complex zero such as 0i compares equal too, so "1/(0i)"
        // fails here.
        if (factor == Complex(0.0, 0.0)) Fail("Division by Zero");
        if (op == '/') {
            term = Divide(term, factor);
        } else {
            if (term.imag() != 0 || factor.imag() != 0) Fail("Error: Complex value");
            // fmod keeps the sign of the left operand: -7%3 gives -1, and 7.5%2 gives 1.5.
            term = Complex(std::fmod(term.real(), factor.real()), 0.0);
        }
    }
    return term;
}

// Each '-' in a run of signs flips the result and each '+' is skipped, so "--2" is 2 and "2*--3"
// is 6.
Complex ExpressionEvaluator::SignedFactor(Pos& pos, Pos end, int nesting) {
    bool negate = false;
    for (; pos < end && (mText[pos] == '+' || mText[pos] == '-'); ++pos) {
        if (mText[pos] == '-') negate = !negate;
    }
    // Canonical turns a -0 imaginary part coming out of Factor into +0 before any negation.
    const Complex value = Canonical(Factor(pos, end, nesting));
    return negate ? Negate(value) : value;
}

// Tries each form in a fixed order: a parenthesised sum, a function name, a 0x/0b literal, a
// decimal number, a variable, then pi and e. Variables come before constants, so a variable named
// Pi is read instead of the constant.
Complex ExpressionEvaluator::Factor(Pos& pos, Pos end, int nesting) {
    if (pos < end) {
        const char c = mText[pos];
        if (c == '(') {
            // The inner sum covers only the text up to the matching ')', which pos then skips.
            const Pos close = MatchingParenthesis(pos, end);
            const Complex value = Sum(pos + 1, close, nesting + 1);
            pos = close + 1;
            return value;
        }
        Complex result;
        if (TryFunction(pos, end, nesting, result)) return result;
        // Only a leading '0' followed by x or b in either case marks a register literal; testing
        // it before the decimal path keeps "0x10" from reading as 0 followed by x.
        const char prefix = c == '0' && pos + 1 < end ? ToLower(mText[pos + 1]) : '\0';
        if (prefix == 'x' || prefix == 'b') {
            pos += 2;
            return RegisterLiteral(mText, pos, end, prefix == 'x' ? 4 : 1);
        }
        // A leading '.' also starts a number, so ".5" is 0.5.
        if (IsDigit(c) || c == '.') return Number(pos, end);
        if (TryVariable(pos, end, result)) return result;
        if (ConstantFollows(pos, pos + 2, end, "pi")) {
            pos += 2;
            return Complex(kPi, 0.0);
        }
        // The constant e matches only in lower case, so "E" falls through to the syntax error,
        // while pi matches in any case.
        if (c == 'e' && ConstantFollows(pos, pos + 1, end, "e")) {
            pos += 1;
            return Complex(kE, 0.0);
        }
    }
    // Nothing matched: the text up to the next operator, ',' or ')' is quoted in the message, so
    // "e(1)" reports 'e(1'. When that text is empty, at the end or right before such a character,
    // the bare "Syntax Error" is thrown.
    Pos stop = pos;
    while (stop < end && !EndsToken(mText[stop])) ++stop;
    if (stop == pos) Fail("Syntax Error");
    FailToken(std::string_view(mText).substr(pos, stop - pos));
}

// Returns false with pos unchanged when no table name starts at pos; otherwise evaluates the
// arguments, moves pos past the closing ')' and stores the value in result. Errors in the
// arguments are thrown, not returned.
bool ExpressionEvaluator::TryFunction(Pos& pos, Pos end, int nesting, Complex& result) {
    const char c = mText[pos];
    if (!IsAlpha(c) && c != '!') return false;
    const std::string_view rest = std::string_view(mText).substr(pos, end - pos);
    const auto found = std::find_if(kFunctions.begin(), kFunctions.end(),
                                    [rest](const FunctionName& f) { return StartsWithNoCase(rest, f.name); });
    if (found == kFunctions.end()) return false;

    // Every name ends with '(' so this is the index of that parenthesis.
    const Pos open = pos + found->name.size() - 1;
    const Pos close = MatchingParenthesis(open, end);
    Complex a;
    Complex b;
    if (found->arguments == 1) {
        // A one-argument call evaluates its whole inside as one Sum, so "sin(1,2)" fails there on
        // the ','.
        a = Sum(open + 1, close, nesting + 1);
    } else {
        // Split at the first comma outside inner parentheses.
        Pos comma = open + 1;
        for (int depth = 0; comma < close; ++comma) {
            if (mText[comma] == '(') ++depth;
            if (mText[comma] == ')') --depth;
            if (mText[comma] == ',' && depth == 0) break;
        }
        // No comma at depth 0: both "max(1)" and "max((1,2))" end up here.
        if (comma == close) Fail("Error: Missing ','");
        a = Sum(open + 1, comma, nesting + 1);
        // Everything after the first top-level comma is b's text, so a third argument fails inside
        // b's Sum on its ','.
        b = Sum(comma + 1, close, nesting + 1);
    }
    pos = close + 1;

    // With degrees mode on, angle inputs are scaled by pi/180 and the inverse functions' results
    // by 180/pi; with it off both factors are 1.
    const double toRadians = mDegreesMode ? kPi / 180 : 1.0;
    const double fromRadians = mDegreesMode ? 360 / (2 * kPi) : 1.0;
    switch (found->function) {
    case Function::Abs: result = std::abs(a); break;
    // asin, acos and atan take only a real argument; Real throws on a complex one.
    case Function::Asin: result = std::asin(Real(a)) * fromRadians; break;
    case Function::Acos: result = std::acos(Real(a)) * fromRadians; break;
    case Function::Atan: result = std::atan(Real(a)) * fromRadians; break;
    case Function::Cos: result = std::cos(a * toRadians); break;
    case Function::Cosh: result = std::cosh(a * toRadians); break;
    case Function::Cpx: {
        const double from = Real(a);
        const double to = Real(b);
        // try_emplace creates x with the value 0 when it does not exist yet, so cpx() leaves x
        // among the variables. The range is half-open: with x = 5, cpx(5,6) is 1 and cpx(0,5) is
        // 0.
        const double x = mVariables.try_emplace("x", Complex(0.0, 0.0)).first->second.real();
        result = (from <= x && x < to) ? 1.0 : 0.0;
        break;
    }
    case Function::Exp: result = std::exp(a); break;
    case Function::Im: result = a.imag(); break;
    // int truncates toward zero: int(-2.7) is -2.
    case Function::Int: result = std::trunc(Real(a)); break;
    case Function::Ln: result = std::log(a); break;
    case Function::Log: result = std::log10(a); break;
    case Function::Max: {
        // The smaller of the two, by design: saved configurations rely on it.
        const double ra = Real(a);
        const double rb = Real(b);
        result = rb <= ra ? b : a;
        break;
    }
    case Function::Min: {
        // The larger of the two, the counterpart of max().
        const double ra = Real(a);
        const double rb = Real(b);
        result = rb >= ra ? b : a;
        break;
    }
    // norm is the squared magnitude: norm(3+4i) is 25, while abs gives 5.
    case Function::Norm: result = std::norm(a); break;
    case Function::Pow: result = Power(a, b); break;
    case Function::Pol: {
        const double r = Real(a);
        const double t = Real(b) * toRadians;
        // pol(r, t) builds r(cos t + i sin t), with t read in degrees when degrees mode is on.
        result = Complex(r * std::cos(t), r * std::sin(t));
        break;
    }
    case Function::Re: result = a.real(); break;
    case Function::Rnd: {
        const auto [first, second] = DrawRandomPair();
        constexpr double kMax = std::numeric_limits<std::uint32_t>::max();
        // Each part is scaled by its own draw over the largest 32-bit value, so it lies between 0
        // and that part of a; the real part uses the second draw and the imaginary part the first.
        result = Complex(a.real() * second / kMax, a.imag() * first / kMax);
        break;
    }
    case Function::Sqr: result = std::sqrt(a); break;
    case Function::Sin: result = std::sin(a * toRadians); break;
    // The nth root as a power of 1/n: sqrn(27,3) is pow(27, 1/3), real because 27 is not negative;
    // a negative base takes the complex power.
    case Function::Sqrn: result = Power(a, Complex(1.0 / Real(b), 0.0)); break;
    case Function::Sinh: result = std::sinh(a * toRadians); break;
    case Function::Tan: result = std::tan(a * toRadians); break;
    case Function::Tanh: result = std::tanh(a * toRadians); break;
    case Function::Factorial: {
        const double x = Real(a);
        // The check comes before truncation, so !(-0.5) fails too.
        if (x < 0) Fail("Factorial do not handle negative values");
        result = Factorial(x);
        break;
    }
    }
    return true;
}

// Reads digits, an optional '.' with more digits, and an exponent, then converts exactly that
// span; the next character is left for Term, so "1.2.3" reads 1.2 and fails on the second '.'.
Complex ExpressionEvaluator::Number(Pos& pos, Pos end) {
    const Pos start = pos;
    auto skipDigits = [this, end](Pos& p) {
        while (p < end && IsDigit(mText[p])) ++p;
    };
    skipDigits(pos);
    // The digits after '.' may be absent: "5." is 5.
    if (pos < end && mText[pos] == '.') skipDigits(++pos);
    if (pos < end && (mText[pos] == 'e' || mText[pos] == 'E')) {
        // The exponent counts only with digits, as strtod reads it: "2e" is 2 followed by e.
        Pos p = pos + 1;
        if (p < end && (mText[p] == '+' || mText[p] == '-')) ++p;
        if (p < end && IsDigit(mText[p])) {
            pos = p;
            skipDigits(pos);
        }
    }
    const double value = ToDouble(mText.data() + start, mText.data() + pos);
    // Only a lower-case 'i' right after the literal makes it imaginary: "2i" is 0 + 2i.
    if (pos < end && mText[pos] == 'i') {
        ++pos;
        return Complex(0.0, value);
    }
    return Complex(value, 0.0);
}

// Picks the longest stored name that the text at pos starts with, compared with case; with ab and
// abc stored, "abc*10" reads abc.
bool ExpressionEvaluator::TryVariable(Pos& pos, Pos end, Complex& result) const {
    const std::string_view rest = std::string_view(mText).substr(pos, end - pos);
    const Complex* best = nullptr;
    std::size_t bestLength = 0;
    for (const auto& [name, value] : mVariables) {
        if (name.size() > bestLength && rest.starts_with(name)) {
            best = &value;
            bestLength = name.size();
        }
    }
    if (!best) return false;
    pos += bestLength;
    result = *best;
    return true;
}

// `name` (compared without case) at `pos`, followed by an operator, ",", ")" or the end.
bool ExpressionEvaluator::ConstantFollows(Pos pos, Pos after, Pos end, std::string_view name) const {
    // `after` past end means the name would not fit in the remaining text.
    if (after > end || !StartsWithNoCase(std::string_view(mText).substr(pos, end - pos), name)) return false;
    // The character after the name must end a token, so "pi2" is not pi followed by 2.
    return after == end || EndsToken(mText[after]);
}

// Counts depth from the '(' at open and returns the index where it drops back to 0; the search
// stops at end, so an inner range cannot borrow a ')' of its caller.
ExpressionEvaluator::Pos ExpressionEvaluator::MatchingParenthesis(Pos open, Pos end) {
    int depth = 0;
    for (Pos p = open; p < end; ++p) {
        if (mText[p] == '(') ++depth;
        if (mText[p] == ')' && --depth == 0) return p;
    }
    // Reached when the parentheses in [open, end) do not balance, as in "sin(1" or "max((1,2)".
    Fail("Error: Missing ')'");
}

double ExpressionEvaluator::Real(Complex value) {
    // Every function or operator that needs a real operand calls this, so int(2i) and max(1,2i)
    // fail here.
    if (value.imag() != 0) Fail("Error: Complex value");
    return value.real();
}

void ExpressionEvaluator::Fail(const char* message) {
    // "%s" copies at most 1999 characters plus the terminator into the 2000-byte buffer.
    std::snprintf(mMessage, sizeof mMessage, "%s", message);
    throw ExpressionError(mMessage);
}

void ExpressionEvaluator::FailCharacter(char c) {
    std::snprintf(mMessage, sizeof mMessage, "What ??? '%c'", c);
    throw ExpressionError(mMessage);
}

void ExpressionEvaluator::FailToken(std::string_view token) {
    // The message buffer bounds the text; a long token is cut.
    const int length = static_cast<int>(std::min(token.size(), sizeof mMessage));
    // snprintf cuts again at 1999 characters, so a 5000-character token yields a 1999-character
    // message.
    std::snprintf(mMessage, sizeof mMessage, "Syntax Error: '%.*s'", length, token.data());
    throw ExpressionError(mMessage);
}

}  // namespace expr
