/*
 * Serves the files of a checked block map: one object lists them, the other compares the content
 * of one file with its block digests. The two are tied by the context number, which Next gives out
 * with a file's name and Verify takes back to find the same element. An enumerator keeps the
 * processor alive and reads the elements through it. The document is only read here, so a context
 * stays good after a Reset and for other enumerators of the same processor.
 */
#include "signatures/metro/application_package_processor_impl.h"

#include <vyr/framework.h>

namespace filesystem_services::application_package_processor {
namespace {

using vyr::text::format_hex;

/// A file's context is the position of its element among the children of the block map's root.
class ApplicationPackageProcessorImpl : public vyr::Implements<IApplicationPackageProcessor>
{
public:
    static constexpr bool kFailedQueryStoresNull = true;

    ApplicationPackageProcessorImpl(vyr::ITracer* tracer, BlockMap blockMap)
        : tracer_(tracer), blockMap_(std::move(blockMap))
    {}

    vyr::result_t Enum(IApplicationPackageEnumerator** enumerator) override;
    vyr::result_t Verify(vyr::IIO* content, const std::uint32_t* context) override;

    vyr::result_t GetNodesCount(std::uint32_t& count) const
    {
        VYR_TRACE_BEGIN(tracer_, Info);
        VYR_RETURN_END(tracer_, Info, blockMap_.root->GetChildCount(&count));
    }

    vyr::result_t GetNode(std::uint32_t index, vyr::IXmlStorage** node) const
    {
        VYR_TRACE_BEGIN(tracer_, Info);
        VYR_RETURN_END(tracer_, Info, blockMap_.root->GetChild(index, node));
    }

private:
    const vyr::TracerHolder tracer_;
    // The const covers the pointers and not what they point to: Verify calls share the one
    // calculator, whose state is started anew for each block.
    const BlockMap blockMap_;
};

// Hands out the children of the root by position. With two named children, Next gives the contexts
// 0 and 1, and the third call returns sFalse and leaves the caller's record as it was.
class ApplicationPackageEnumeratorImpl : public vyr::Implements<IApplicationPackageEnumerator>
{
public:
    static constexpr bool kFailedQueryStoresNull = true;

    ApplicationPackageEnumeratorImpl(vyr::ITracer* tracer, ApplicationPackageProcessorImpl* content,
                                     std::uint32_t count)
        : tracer_(tracer), content_(content), count_(count)
    {}

    vyr::result_t Reset() override
    try
    {
        VYR_TRACE_BEGIN(tracer_, Info);
        index_ = 0;
        VYR_RETURN_END(tracer_, Info, vyr::sOK);
    }
    VYR_CATCH_ALL(tracer_)

    vyr::result_t Next(ApplicationPackageFileInfo* file) override
    try
    {
        VYR_TRACE_BEGIN(tracer_, Info);
        if (!file)
            VYR_RETURN(tracer_, vyr::errInvalidArgument);
        if (index_ >= count_)
            VYR_RETURN(tracer_, vyr::sFalse);

        vyr::intrusive_ptr<vyr::IXmlStorage> element;
        VYR_RETURN_IF_FAILED(tracer_, content_->GetNode(index_, element.put()),
                             "cannot get file info from application content");
        VYR_RETURN_IF_FAILED(tracer_, GetTextAttribute(*element, "Name", file->name), "cannot get file name");
        // The index moves on only after the name was read, so a call that fails keeps its position
        // and the next one tries the same element.
        file->context = index_++;
        VYR_RETURN_END(tracer_, Info, vyr::sOK, "File:'" << file->name << ", Context: " << format_hex(index_));
    }
    VYR_CATCH_ALL(tracer_)

private:
    const vyr::TracerHolder tracer_;
    const vyr::intrusive_ptr<ApplicationPackageProcessorImpl> content_;
    const std::uint32_t count_;
    std::uint32_t index_ = 0;
};

// Defined after the enumerator class because it has to create one. The count is taken once and
// stays with the enumerator, and it includes each child of the root, whatever its element name.
vyr::result_t ApplicationPackageProcessorImpl::Enum(IApplicationPackageEnumerator** enumerator)
try
{
    VYR_TRACE_BEGIN(tracer_, Info);
    if (!enumerator)
        VYR_RETURN(tracer_, vyr::errInvalidArgument);

    std::uint32_t count = 0;
    VYR_RETURN_IF_FAILED(tracer_, GetNodesCount(count), "cannot initialize application package enumerator");
    *enumerator = vyr::MakeObject<ApplicationPackageEnumeratorImpl>(tracer_, this, count).detach();
    VYR_RETURN_END(tracer_, Info, vyr::sOK);
}
VYR_CATCH_ALL(tracer_)

vyr::result_t ApplicationPackageProcessorImpl::Verify(vyr::IIO* content, const std::uint32_t* context)
try
{
    // The pointers are checked before the trace line, which already dereferences the context.
    if (!content || !context)
        VYR_RETURN(tracer_, vyr::errInvalidArgument);
    VYR_TRACE_BEGIN(tracer_, Info,
                    "IIO:" << format_hex(reinterpret_cast<std::uintptr_t>(content))
                           << ", Context:" << format_hex(*context));

    vyr::intrusive_ptr<vyr::IXmlStorage> file;
    VYR_RETURN_IF_FAILED(tracer_, blockMap_.root->GetChild(*context, file.put()),
                         "cannot get file info from application content by verifier context");
    // The verdict sFalse, for content that does not match, is passed through. It does not count as
    // a failure, so a caller has to compare the result with sOK.
    VYR_RETURN_END(tracer_, Info, CheckHashOfApplicationFile(tracer_, *content, *file, *blockMap_.blockHashCalculator));
}
VYR_CATCH_ALL(tracer_)

} // namespace

vyr::intrusive_ptr<IApplicationPackageProcessor> MakeApplicationPackageProcessor(vyr::ITracer* tracer,
                                                                                 BlockMap blockMap)
{
    return vyr::MakeObject<ApplicationPackageProcessorImpl>(tracer, std::move(blockMap));
}

} // namespace filesystem_services::application_package_processor
