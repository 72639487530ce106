/*
 * Reads one offset through the IOffsetReader and formats its bytes as text according to the offset
 * type. It can then evaluate an expression with that text substituted in, and returns both the raw
 * value and the calculated value. An unknown type posts a status error, and an evaluation failure
 * is logged and leaves the result empty.
 */
#include "output/ValueReader.h"

#include "common/Log.h"
#include "common/StatusSink.h"
#include "common/StatusStrings.h"
#include "expr/ExpressionEvaluator.h"
#include "fsuipc/OffsetType.h"
#include "output/OffsetReader.h"
#include "output/OffsetValueText.h"

#include <array>
#include <cstdio>
#include <exception>

namespace output {

namespace {

constexpr const char* kLogCategory = "OutputWorker";

void ReplaceAll(std::string& text, std::string_view from, const std::string& to) {
    // The search restarts after the inserted text, so a replacement that contains `from` is not
    // expanded again.
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
}

}  // namespace

CValueReader::CValueReader(IOffsetReader& reader, common::IStatusSink& status, common::CLog& log)
    : mReader(reader), mStatus(status), mLog(log) {}

std::string CValueReader::SubstituteValue(std::string expression, const std::string& hex, const std::string& value) {
    // "#H" goes first so that the plain "#" does not consume its "#". For example, "#H+#" with hex
    // "1f" and value "31" becomes "1f+31".
    ReplaceAll(expression, "#H", hex);
    ReplaceAll(expression, "#", value);
    return expression;
}

std::string CValueReader::UnknownTypeMessage(std::uint32_t offset) {
    std::string message = common::StatusString(common::kIdUnknownOffsetType);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%04x", offset);
    // Fills the status string's placeholders with the offset in decimal and as at least four hex
    // digits.
    ReplaceAll(message, "%1!d!", std::to_string(offset));
    ReplaceAll(message, "%2!04x!", hex);
    return message;
}

bool CValueReader::Read(std::uint32_t offset, std::int32_t type, const std::string& expression, ValueRead& result) {
    result = ValueRead{};
    if (type == static_cast<std::int32_t>(fsuipc::OffsetUnknown)) {
        mStatus.PostStatusText(common::kStatusError, UnknownTypeMessage(offset));
        return false;
    }
    const std::size_t size = fsuipc::OffsetTypeSize(static_cast<std::uint32_t>(type));
    // A size of 0 fails the read without posting any status.
    if (size == 0) return false;

    // Zeroed, so bytes beyond `size` are always 0.
    std::array<std::uint8_t, 8> bytes{};
    if (!mReader.ReadOffset(offset, bytes.data(), size)) return false;
    OffsetValueText text;
    if (!FormatOffsetValue(type, std::span(bytes.data(), size), text)) return false;

    result.value = text.value;
    result.calculated = text.value;
    // An empty expression or a bare "#" skips evaluation, and the calculated value stays equal to
    // the raw value.
    if (expression.empty() || expression == "#") return true;

    try {
        expr::ExpressionEvaluator evaluator;
        const expr::Complex value = evaluator.Evaluate(SubstituteValue(expression, text.hex, text.value));
        result.calculated = expr::ExpressionEvaluator::FormatResult(value);
    } catch (const std::exception& error) {
        mLog.Write(3, kLogCategory, "Calculate exception caught: %s", error.what());
        // Reset so that a failed evaluation leaves no half-filled result for the caller.
        result = ValueRead{};
        return false;
    }
    return true;
}

}  // namespace output
