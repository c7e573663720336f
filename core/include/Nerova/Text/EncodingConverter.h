// A reusable converter between two fixed encodings. It keeps its coders and
// buffers between conversions, so repeated conversions of similar length
// reuse the same blocks, and an incomplete character at the end of one
// conversion is completed by the start of the next (a caller whose
// conversions are unrelated texts resets it before each one).
#pragma once

#include <Nerova/Base/ByteBuffer.h>
#include <Nerova/Base/NonCopyable.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/Text/Encoding.h>

namespace Nerova {

class EncodingConverter : public NonCopyable {
public:
    EncodingConverter();
    ~EncodingConverter() override;

    /// Each setter takes a reference to the new encoding (when not null),
    /// releases the previous one and marks the coders out of date.
    void setSourceEncoding(Encoding* encoding);
    void setDestinationEncoding(Encoding* encoding);

    /// Makes new coders when they are out of date. Raises
    /// InvalidOperationException when an encoding is missing.
    void updateCoders();

    /// Converts `byteCount` bytes and returns the converter's own buffer,
    /// sized to the bytes converted and valid until the next conversion. No
    /// terminator is appended.
    const ByteBuffer& convert(const void* data, size_t byteCount, EncodingConversionResult* result = nullptr);

    const EncodingConversionResult& getLastResult() const { return m_lastResult; }

    /// Drops what the coders hold from earlier conversions (an incomplete
    /// character, the substitution counts): the next conversion starts from
    /// a clean state, as with new coders.
    void reset();
    /// True when neither coder holds an incomplete character, so the text
    /// converted since the last reset ended on a whole character.
    bool completed() const;

private:
    RefPtr<Encoding> m_destinationEncoding;
    RefPtr<Encoding> m_sourceEncoding;
    RefPtr<Encoder> m_encoder;
    RefPtr<Decoder> m_decoder;
    ByteBuffer m_output;
    EncodingConversionResult m_lastResult;
    ByteBuffer m_intermediate;
    bool m_codersOutOfDate = true;
};

} // namespace Nerova
