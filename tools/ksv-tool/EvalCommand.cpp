/*
 * Implements the eval subcommand. It reads options and expression words, optionally replaces the
 * offset-value placeholders with the --value number, evaluates the text with
 * expr::ExpressionEvaluator and prints it through FormatResult. Usage problems print the usage
 * text to err and return 2; evaluator errors go to err with status 1; success prints to out and
 * returns 0.
 */
#include "EvalCommand.h"

#include "expr/ExpressionEvaluator.h"

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>

namespace ksvtool {

namespace {

void PrintEvalUsage(std::ostream& os) {
    os << "Usage: ksv-tool eval [--value N] [--] EXPRESSION...\n"
          "\n"
          "Evaluates a calculate expression the way an output action does and prints\n"
          "the result as a display would show it (5 significant digits). The words of\n"
          "EXPRESSION are joined; white space inside an expression does not matter.\n"
          "Quote the expression so that the shell leaves characters such as ( * alone.\n"
          "\n"
          "  --value N   first put the offset value N in place of \"#H\" (as hexadecimal)\n"
          "              and of \"#\" (as decimal); N is a 32-bit integer\n"
          "  --help      show this text\n"
          "\n"
          "Exit status: 0 with the result on standard output; 1 with the evaluator's\n"
          "message on standard error; 2 for bad usage.\n"
          "\n"
          "Example: ksv-tool eval --value 1234 '(#*2+1)/3'   prints 823\n";
}

int UsageError(std::ostream& err, const std::string& problem) {
    err << "ksv-tool eval: " << problem << "\n\n";
    PrintEvalUsage(err);
    return 2;
}

// A 32-bit offset value, signed or unsigned.
std::optional<std::int64_t> ParseValue(const std::string& text) {
    // Empty text is refused first, because strtoll would read it as 0 with end already at the
    // terminator. The range covers both 32-bit readings, -2147483648 to 4294967295, so -1 and
    // 4294967295 pass and 4294967296 does not. *end rejects trailing text such as "12x".
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > UINT32_MAX) return std::nullopt;
    return value;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that itself contains from is
    // not replaced again and the loop ends.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// As the output step does: every "#H" becomes the hexadecimal text, then every "#" the decimal text.
std::string Substitute(std::string expression, std::int64_t value) {
    char hex[16];
    // The value is cut to 32 unsigned bits first, so -1 gives "ffffffff"; eight hex digits fit the
    // buffer.
    std::snprintf(hex, sizeof hex, "%" PRIx32, static_cast<std::uint32_t>(value));
    // "#H" must be replaced first; replacing "#" first would turn "#H" into the decimal text
    // followed by H. With 1234, "#H+#" becomes "4d2+1234".
    ReplaceAll(expression, "#H", hex);
    ReplaceAll(expression, "#", std::to_string(value));
    return expression;
}

}  // namespace

int RunEval(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::optional<std::int64_t> value;
    std::string expression;
    bool haveWords = false;
    bool optionsEnded = false;
    // Options are read until "--"; after it, every argument is expression text, including
    // "--help".
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            PrintEvalUsage(out);
            return 0;
        } else if (!optionsEnded && (arg == "--value" || arg.rfind("--value=", 0) == 0)) {
            std::string text;
            if (arg == "--value") {
                if (i + 1 == args.size()) return UsageError(err, "--value needs a number");
                text = args[++i];
            } else {
                // Drops the eight characters of "--value=". A repeated --value replaces the
                // earlier one.
                text = arg.substr(8);
            }
            value = ParseValue(text);
            if (!value) return UsageError(err, "--value needs a 32-bit integer, not '" + text + "'");
        } else if (!optionsEnded && arg.rfind("--", 0) == 0) {
            return UsageError(err, "unknown option '" + arg + "'");
        } else {
            // Words that begin with "-" are expression text ("-2*3").
            if (haveWords) expression += ' ';
            // Words are joined with one space. "-h" is still help, but any other word starting
            // with a single dash is kept.
            expression += arg;
            haveWords = true;
        }
    }
    if (!haveWords) return UsageError(err, "no expression given");
    // Substitution runs after all arguments are read, so --value may come after the expression.
    if (value) expression = Substitute(expression, *value);

    expr::ExpressionEvaluator evaluator;
    try {
        // Only expr::ExpressionError is caught and turned into status 1.
        out << expr::ExpressionEvaluator::FormatResult(evaluator.Evaluate(expression)) << '\n';
    } catch (const expr::ExpressionError& error) {
        err << error.what() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace ksvtool
