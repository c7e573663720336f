/*
 * Converts blocks of bytes from one encoding to another by way of UTF-16, keeping one decoder and
 * one encoder between calls. The setters only mark these coders as out of date; convert rebuilds
 * them before use, so both encodings must be set by then. The output buffer belongs to the
 * converter and is reused, so the reference convert returns shows only the newest result.
 */
#include <Nerova/Text/EncodingConverter.h>

#include "ChunkedConversion.h"

#include <Nerova/Base/Exception.h>

namespace Nerova {

EncodingConverter::EncodingConverter() = default;

EncodingConverter::~EncodingConverter() = default;

void EncodingConverter::setSourceEncoding(Encoding* encoding)
{
    m_sourceEncoding.reset(encoding, true);
    // The old coders stay until the next convert; reset and completed act on them up to then.
    m_codersOutOfDate = true;
}

void EncodingConverter::setDestinationEncoding(Encoding* encoding)
{
    m_destinationEncoding.reset(encoding, true);
    m_codersOutOfDate = true;
}

void EncodingConverter::updateCoders()
{
    if (!m_codersOutOfDate) return;
    if (!m_destinationEncoding) NR_THROW(InvalidOperationException, "DestinationEncoding is not set.");
    if (!m_sourceEncoding) NR_THROW(InvalidOperationException, "SourceEncoding is not set.");
    m_encoder.reset(m_destinationEncoding->createEncoder());
    m_decoder.reset(m_sourceEncoding->createDecoder());
    // Cleared last: if creating either coder throws, the next call tries again.
    m_codersOutOfDate = false;
}

void EncodingConverter::reset()
{
    if (m_decoder) m_decoder->reset();
    if (m_encoder) m_encoder->reset();
}

bool EncodingConverter::completed() const
{
    // A coder not created yet counts as completed, so this is true before the first convert.
    return (!m_decoder || m_decoder->completed()) && (!m_encoder || m_encoder->completed());
}

const ByteBuffer& EncodingConverter::convert(
    const void* data, size_t byteCount, EncodingConversionResult* result)
{
    updateCoders();
    const size_t required = Encoding::getConversionRequiredByteCount(
        m_sourceEncoding.get(), m_destinationEncoding.get(), byteCount);
    TextDetail::checkConversionSize(required, __FILE__, __LINE__);
    m_output.resize(required, true);

    EncodingConversionResult last;
    if (m_decoder->canRemain()) {
        Verify(m_decoder.get() != nullptr, __FILE__, __LINE__);
        Verify(m_decoder->canRemain(), __FILE__, __LINE__);
        Verify(m_encoder.get() != nullptr, __FILE__, __LINE__);
        TextDetail::convertInChunks(
            data, byteCount, m_decoder.get(), m_output.getData(), m_output.getSize(), m_encoder.get(), &last);
    } else {
        // Room for two UTF-16 units per smallest source character, plus one spare character: 10
        // bytes at a minimum of 2 give c = 6, so 12 units in a buffer of 26 bytes.
        const size_t c = byteCount / static_cast<size_t>(m_sourceEncoding->getMinByteCount()) + 1;
        TextDetail::checkConversionSize(c * 4 + 2, __FILE__, __LINE__);
        m_intermediate.resize(c * 4 + 2, true);
        size_t decodedBytes = 0;
        size_t decodedChars = 0;
        m_decoder->convertToUTF16(data, byteCount, reinterpret_cast<WideChar*>(m_intermediate.getData()),
            2 * c, &decodedBytes, &decodedChars);
        size_t encodedBytes = 0;
        size_t encodedChars = 0;
        m_encoder->convertFromUTF16(reinterpret_cast<const WideChar*>(m_intermediate.getConstData()),
            decodedBytes / 2, m_output.getData(), m_output.getSize(), &encodedBytes, &encodedChars);
        last.BytesUsed = static_cast<int32_t>(encodedBytes);
        last.CharsUsed = static_cast<int32_t>(encodedChars);
        last.UsedDefaultChar =
            m_decoder->getUsedDefaultCharCount() > 0 || m_encoder->getUsedDefaultCharCount() > 0;
    }
    m_lastResult = last;
    // Cut from the estimate to the bytes written, so the buffer's size is the result's length.
    m_output.resize(static_cast<size_t>(m_lastResult.BytesUsed), true);
    if (result != nullptr) *result = m_lastResult;
    return m_output;
}

} // namespace Nerova
