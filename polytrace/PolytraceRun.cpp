#include "PolytraceRun.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <shapefil.h>

#include "NumberText.h"
#include "PolytraceOptions.h"
#include "ShapeTextWriter.h"

namespace {

struct ShapeFileCloser {
    void operator()(SHPInfo* handle) const { SHPClose(handle); }
};
struct ShapeObjectDestroyer {
    void operator()(SHPObject* shape) const { SHPDestroyObject(shape); }
};
using ShapeFile = std::unique_ptr<SHPInfo, ShapeFileCloser>;
using ShapeObject = std::unique_ptr<SHPObject, ShapeObjectDestroyer>;

// The types whose vertices are converted; Z and M types and multipatches are not.
bool HasConvertedVertices(int shapeType)
{
    return shapeType == SHPT_POINT || shapeType == SHPT_ARC || shapeType == SHPT_POLYGON ||
           shapeType == SHPT_MULTIPOINT;
}

// shapelib's message hook takes no context pointer, so the run's error stream is kept here for as
// long as the run's shapefile is open.
FILE* g_libraryMessages = nullptr;

void LibraryMessage(const char* message)
{
    if (g_libraryMessages)
        PrintText(g_libraryMessages, "%s\n", message);
}

struct LibraryMessagesTo {
    explicit LibraryMessagesTo(FILE* err) { g_libraryMessages = err; }
    ~LibraryMessagesTo() { g_libraryMessages = nullptr; }
    LibraryMessagesTo(const LibraryMessagesTo&) = delete;
    LibraryMessagesTo& operator=(const LibraryMessagesTo&) = delete;
};

// Opens the shapefile with shapelib's own messages (why a file or a shape is refused) on the hook.
ShapeFile OpenShapeFile(const std::string& name)
{
    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    hooks.Error = LibraryMessage;
    return ShapeFile(SHPOpenLL(name.c_str(), "rb", &hooks));
}

int WriteFailed(FILE* err, int error)
{
    PrintText(err, "Unable to write the output: %s\n", std::strerror(error));
    return 1;
}

}  // namespace

int RunPolytrace(int argc, const char* const* argv, FILE* out, FILE* err)
{
    PolytraceOptions options;
    switch (ParsePolytraceArguments(argc, argv, &options)) {
    case PolytraceArguments::TooFew:
        PrintPolytraceUsage(out);
        return 1;
    case PolytraceArguments::ColourTooLong:
        PrintText(out, "Colour name longer than %d characters\n", static_cast<int>(kMaxColourLength));
        return 1;
    case PolytraceArguments::Ok:
        break;
    }

    LibraryMessagesTo messages(err);  // declared first: it outlives the file
    ShapeFile file = OpenShapeFile(options.shapeFile);
    if (!file) {
        PrintText(out, "Unable to open:%s\n", argv[1]);
        return 1;
    }
    int shapeCount = 0;
    int fileType = SHPT_NULL;
    SHPGetInfo(file.get(), &shapeCount, &fileType, nullptr, nullptr);
    if (!HasConvertedVertices(fileType))
        PrintText(err, "Shapes of type %s have no vertices polytrace converts: headers only\n",
                  SHPTypeName(fileType));

    ShapeTextWriter writer(out, options);
    for (int i = 0; i < shapeCount && !writer.Failed(); ++i) {
        ShapeObject shape(SHPReadObject(file.get(), i));
        if (!shape) {
            PrintText(err, "Unable to read shape %d: skipped\n", i + 1);
            continue;
        }
        const bool vertices = HasConvertedVertices(shape->nSHPType);
        const int vertexCount = vertices ? shape->nVertices : 0;
        if (fileType == SHPT_POINT) {
            writer.WritePointShape(i + 1, vertexCount, shape->padfX, shape->padfY);
        } else {
            // Points and multipoints have no parts: all their vertices make one polyline.
            const bool parts = vertices && shape->nSHPType != SHPT_POINT &&
                               shape->nSHPType != SHPT_MULTIPOINT;
            writer.WritePolylineShape(vertexCount, shape->padfX, shape->padfY,
                                      parts ? shape->nParts : 0, shape->panPartStart);
        }
    }
    file.reset();

    if (writer.Failed())
        return WriteFailed(err, writer.Error());
    if (std::fflush(out) != 0 || std::ferror(out))
        return WriteFailed(err, errno);
    return 0;
}
