/*
 * Keeps one engine factory and one progress hook for the whole process; with none installed,
 * Tesseract is made and recognition goes on.
 */
#include "recognition/ocrbackend.h"

#include "recognition/tessbackend.h"

namespace {
OcrBackendFactory& Factory() {
    static OcrBackendFactory factory;
    return factory;
}
OcrProgressHook& ProgressHook() {
    static OcrProgressHook hook;
    return hook;
}
}  // namespace

void SetOcrBackendFactory(OcrBackendFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<COcrBackend> MakeOcrBackend() {
    return Factory() ? Factory()() : MakeTesseractBackend();
}

// Builds an engine and drops it again, so the answer costs a construction.
bool IsOcrEngineInstalled() { return MakeOcrBackend() != nullptr; }

void SetOcrProgressHook(OcrProgressHook hook) { ProgressHook() = std::move(hook); }

bool OcrContinue(int percent) { return !ProgressHook() || ProgressHook()(percent); }
