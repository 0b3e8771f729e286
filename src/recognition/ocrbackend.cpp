#include "recognition/ocrbackend.h"

#include "recognition/tessbackend.h"

namespace {
OcrBackendFactory& Factory() {
    static OcrBackendFactory factory;
    return factory;
}
}  // namespace

void SetOcrBackendFactory(OcrBackendFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<COcrBackend> MakeOcrBackend() {
    return Factory() ? Factory()() : MakeTesseractBackend();
}

bool IsOcrEngineInstalled() { return MakeOcrBackend() != nullptr; }
