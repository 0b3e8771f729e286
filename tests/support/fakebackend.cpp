/*
 * Stands in for the recognition engine behind the COcrBackend interface. The factory hands each
 * engine a shared COcrFakeScript, so the test and the engine see the same state. An operation that
 * returns a status logs its name and arguments, then takes its answer from the script; the
 * releasing operations only log. Queue answers and result blocks before the call that consumes
 * them, since both are dropped once used.
 */
#include "support/fakebackend.h"

#include <cstdio>
#include <cstring>

namespace {

// CP932 lead bytes; 0xA1 to 0xDF lie between the two ranges because they are single-byte katakana.
bool IsLeadByte(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

class COcrFakeBackend : public COcrBackend {
public:
    explicit COcrFakeBackend(std::shared_ptr<COcrFakeScript> script) : m_s(std::move(script)) {}

    int Init(std::uint16_t* err) override { return Call("Init", err); }
    void End() override { m_s->calls.push_back("End"); }
    int LoadImage(const char* path, std::uint16_t page, std::uint16_t* pages, int /*flags*/,
                  std::uint16_t* err) override {
        // The page count is written even when the scripted answer is a failure.
        if (pages) *pages = 1;
        return Call("LoadImage", err, std::string(path ? path : "") + " " + std::to_string(page));
    }
    int SkewImage(double degrees, int /*flags*/, std::uint16_t* err) override {
        m_s->skewSteps.push_back(degrees);
        char buf[32];
        // %g keeps six significant digits, so -45.0 is logged as "-45"; skewSteps holds the exact
        // value.
        std::snprintf(buf, sizeof buf, "%g", degrees);
        return Call("SkewImage", err, buf);
    }
    void FreeImage() override { m_s->calls.push_back("FreeImage"); }
    int Recog(int /*kind*/, const OcrParamBlock* params, int /*flags*/,
              std::uint16_t* err) override {
        if (params) m_s->lastParams = *params;
        return Call("Recog", err);
    }
    int GetResult(int /*kind*/, std::vector<std::uint8_t>* block, std::uint16_t* err) override {
        // A scripted failure returns before the queue is touched, so the block stays for the next
        // call.
        if (!Call("GetResult", err)) return 0;
        if (m_s->results.empty()) return 0;
        const auto& records = m_s->results.front();
        block->resize(records.size() * sizeof(OcrEngineRecord));
        // An empty block may have a null data pointer, which memcpy must not be given.
        if (!records.empty()) std::memcpy(block->data(), records.data(), block->size());
        m_s->results.pop_front();
        return 1;
    }
    void FreeResult() override { m_s->calls.push_back("FreeResult"); }
    int CreateUsrDic(const char* path, int /*kind*/, std::uint16_t* err) override {
        return Call("CreateUsrDic", err, path ? path : "");
    }
    int CheckUsrDic(const char* path, int /*kind*/, std::uint16_t* err) override {
        return Call("CheckUsrDic", err, path ? path : "");
    }
    int LoadUsrWrdDic(const char* path, std::uint16_t* err) override {
        return Call("LoadUsrWrdDic", err, path ? path : "");
    }
    int AppendUsrWord(const char* word, std::uint32_t* out, std::uint16_t* err) override {
        if (out) *out = 0;
        m_s->words.emplace_back(word ? word : "");
        return Call("AppendUsrWord", err, word ? word : "");
    }
    void UnloadUsrWrdDic() override { m_s->calls.push_back("UnloadUsrWrdDic"); }

private:
    // Logs before answering, so failed calls are counted too. Without arguments no trailing space
    // is added, and a null or empty path leaves just the name.
    int Call(const char* name, std::uint16_t* err, const std::string& args = std::string()) {
        m_s->calls.push_back(args.empty() ? std::string(name) : std::string(name) + " " + args);
        return m_s->Answer(name, err);
    }
    std::shared_ptr<COcrFakeScript> m_s;
};

}  // namespace

// With answers["Recog"] holding 0 then 1, the first call fails, the second succeeds, and later
// ones get the default 1. Entries in errors are not used up: one code serves every failure of that
// name.
int COcrFakeScript::Answer(const std::string& name, std::uint16_t* err) {
    int answer = 1;
    auto it = answers.find(name);
    if (it != answers.end() && !it->second.empty()) {
        answer = it->second.front();
        it->second.pop_front();
    }
    if (err) {
        auto e = errors.find(name);
        *err = answer ? kOcrErrNone : (e != errors.end() ? e->second : kOcrErrIo);
    }
    return answer;
}

// Compares the whole entry, arguments included: "SkewImage" does not match "SkewImage -45", but
// Count does.
bool COcrFakeScript::Called(const std::string& call) const {
    for (const auto& c : calls)
        if (c == call) return true;
    return false;
}

int COcrFakeScript::Count(const std::string& prefix) const {
    int n = 0;
    for (const auto& c : calls)
        if (c.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
}

OcrBackendFactory MakeOcrFakeFactory(std::shared_ptr<COcrFakeScript> script) {
    return [script]() -> std::unique_ptr<COcrBackend> {
        // Read at each call of the factory, so a test can change it after making the factory.
        if (script->missing) return nullptr;
        return std::make_unique<COcrFakeBackend>(script);
    };
}

std::vector<OcrEngineRecord> OcrFakeLines(const std::vector<std::string>& lines, int x, int y,
                                          int w, int h) {
    std::vector<OcrEngineRecord> out;
    int top = y;
    for (const auto& text : lines) {
        int left = x;
        for (size_t i = 0; i < text.size(); ++i) {
            const unsigned b = static_cast<unsigned char>(text[i]);
            std::uint16_t code = static_cast<std::uint16_t>(b);
            // A lead byte that ends the text has no partner and becomes a code of its own.
            // Otherwise 0x82 0xA0 gives 0x82A0, and ++i skips the second byte, so the pair takes
            // one box.
            if (IsLeadByte(b) && i + 1 < text.size())
                code = static_cast<std::uint16_t>((b << 8) | static_cast<unsigned char>(text[++i]));
            out.push_back(MakeOcrRecord(code, left, top, left + w, top + h));
            left += w;
        }
        out.push_back(MakeOcrRecord(kOcrCodeLineBreak, 0, 0, 0, 0));
        // Leaves a gap of one line height: with h 20, lines start at y, y + 40, y + 80.
        top += h * 2;
    }
    out.push_back(MakeOcrRecord(kOcrCodeEnd, 0, 0, 0, 0));
    return out;
}
