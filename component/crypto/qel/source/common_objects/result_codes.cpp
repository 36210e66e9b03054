/*
 * Translates between the core's QelResult values, the framework's result codes and the text shown
 * in traces, with one table behind all three. The conversion functions and the stream operator for
 * QelResult search it by value or by code through FindRow(), and each has its own fallback when no
 * row fits. CoreResultText builds on that operator, while FailureText writes only a framework code
 * and leaves the message to whoever streams next.
 */
#include "result_codes.h"

#include "texts.h"

#include <crypto/qel/results.h>

#include <algorithm>

namespace crypto::qel {
namespace {

struct ResultRow
{
    QelResult value;
    const char* name;
    vyr::result_t code;
};

// Searched from the top, so if two rows shared a code, ResultCodeToQelResult() would give the
// value of the earlier one.
constexpr ResultRow kQelResultCodeTable[] = {
    {qelOk, "qelOk", vyr::sOK},
    {qelSignatureNotFound, "qelSignatureNotFound", sQelSignatureNotFound},
    {qelIncompleteSignature, "qelIncompleteSignature", sQelIncompleteSignature},
    {qelErrNotInitialized, "qelErrNotInitialized", vyr::errNotInitialized},
    {qelErrInvalidState, "qelErrInvalidState", vyr::errInvalidState},
    {qelErrInvalidArgument, "qelErrInvalidArgument", vyr::errInvalidArgument},
    {qelErrInvalidFormat, "qelErrInvalidFormat", errQelInvalidFormat},
    {qelErrNotImplemented, "qelErrNotImplemented", vyr::errNotImplemented},
    {qelErrInvalidValue, "qelErrInvalidValue", errQelInvalidValue},
    {qelErrBadAlloc, "qelErrBadAlloc", vyr::errOutOfMemory},
    {qelErrUnknown, "qelErrUnknown", vyr::errUnexpected},
    {qelErrNotEnough, "qelErrNotEnough", vyr::errBufferTooSmall},
    {qelErrAlreadyExists, "qelErrAlreadyExists", vyr::errAlreadyExists},
    {qelErrNotFound, "qelErrNotFound", vyr::errNotFound},
    {qelErrCryptoLib, "qelErrCryptoLib", errQelCryptoLibrary},
    {qelErrInvalidSignature, "qelErrInvalidSignature", vyr::errInvalidSignature},
    {qelErrInvalidSize, "qelErrInvalidSize", vyr::errInvalidSize},
    {qelErrSigningFailed, "qelErrSigningFailed", errQelSigningFailed},
    {qelErrCallbackRead, "qelErrCallbackRead", errQelReadFailed},
    {qelErrUntrusted, "qelErrUntrusted", vyr::errObjectUntrusted},
    {qelErrNotMatched, "qelErrNotMatched", vyr::errNotMatched},
    {qelErrRdbAbsent, "qelErrRdbAbsent", errQelRevocationDatabaseAbsent},
    {qelErrRdbAlreadyExists, "qelErrRdbAlreadyExists", errQelRevocationDatabaseExists},
    {qelErrMisalignedField, nullptr, errQelUnnamed},
};

// The member pointer picks the column to compare, so one search serves both directions.
template <class T>
const ResultRow* FindRow(T ResultRow::*column, T key) noexcept
{
    const auto* row = std::find_if(std::begin(kQelResultCodeTable), std::end(kQelResultCodeTable),
                                   [&](const ResultRow& candidate) { return candidate.*column == key; });
    return row != std::end(kQelResultCodeTable) ? row : nullptr;
}

} // namespace

vyr::result_t QelResultToResultCode(QelResult value) noexcept
{
    const ResultRow* row = FindRow(&ResultRow::value, value);
    // A value outside the table ends up with the same code as qelErrUnknown.
    return row ? row->code : vyr::errUnexpected;
}

vyr::result_t QelErrorToResultCode(QelResult value) noexcept
{
    // Zero and positive values skip the table: qelOk has a row with vyr::sOK, yet it comes out as
    // errUnexpected here, which keeps the promise of a failure.
    return value < 0 ? QelResultToResultCode(value) : vyr::errUnexpected;
}

QelResult ResultCodeToQelResult(vyr::result_t code) noexcept
{
    // Success codes aren't looked up, so vyr::sOK gives qelErrUnknown and not qelOk.
    const ResultRow* row = vyr::FAILED(code) ? FindRow(&ResultRow::code, code) : nullptr;
    return row ? row->value : qelErrUnknown;
}

vyr::TextStream& operator<<(vyr::TextStream& stream, QelResult value)
{
    const ResultRow* row = FindRow(&ResultRow::value, value);
    // qelErrMisalignedField has a row but no name, so it takes the same path as a value without a
    // row.
    return row && row->name ? stream << row->name : stream << UnknownValueText{"error code", value};
}

vyr::TextStream& operator<<(vyr::TextStream& stream, CoreResultText text)
{
    return stream << "QelResult=" << text.value << " (" << static_cast<std::int32_t>(text.value) << ")";
}

vyr::TextStream& operator<<(vyr::TextStream& stream, FailureText text)
{
    return stream << "result=" << vyr::FormatResult(text.code) << ", message=";
}

} // namespace crypto::qel
