// Which processor reads which format.
#pragma once

#include "format_processors/processor_base.h"

namespace filesystem_services::authenticode {

/// How a processor says that a file is not of its format after all.
enum class Refusal
{
    /// It has no way to; errNotSupported ends the hashing like any other failure.
    None,
    /// By errNotSupported: the file goes on as one of unknown format.
    NotSupported,
    /// By FormatNotMatched: the file counts as handled, but its format becomes Unknown.
    FormatNotMatched,
};

struct ProcessorRow
{
    FileFormat format;
    /// The format's name in the trace.
    const char* description;
    ProcessorPtr (*make)(const ProcessorContext& context);
    Refusal refusal;
};

/// Null for a format without a processor.
const ProcessorRow* FindProcessor(FileFormat format) noexcept;

ProcessorPtr MakePeProcessor(const ProcessorContext& context);
ProcessorPtr MakeCabProcessor(const ProcessorContext& context);
ProcessorPtr MakeMsiProcessor(const ProcessorContext& context);
ProcessorPtr MakeMachOProcessor(const ProcessorContext& context);
ProcessorPtr MakeZipProcessor(const ProcessorContext& context);
ProcessorPtr MakeP7xProcessor(const ProcessorContext& context);
ProcessorPtr MakeWshProcessor(const ProcessorContext& context);
ProcessorPtr MakeXarProcessor(const ProcessorContext& context);
ProcessorPtr MakeCatProcessor(const ProcessorContext& context);
ProcessorPtr MakeElfProcessor(const ProcessorContext& context);
/// Takes the plain digests of any file.
ProcessorPtr MakeUnknownFormatProcessor(const ProcessorContext& context);

} // namespace filesystem_services::authenticode
