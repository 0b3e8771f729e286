#pragma once
// What a conversion run turned into elements, told apart from what it did not. The run
// hands back records, not the raster objects they came from; every record the document
// takes marks the objects its stroke lies on, and only those objects are erased with the
// converted selection. An object no taken record lies on (a bold blob, an arrowhead, a
// styled stroke with no element type) stays raster, and so does what of a marked object
// no taken record's element covers (a solid mark at the end of a line: KeepUncovered).
//
// A record is only kept as it comes; the strokes are sampled on the page and the objects
// under them found once the run has ended, in bands of rows on the run's threads. The
// page is not changed between the run and the split, so the samples see the same pixels
// they would have seen at once. A drawing usually converts whole: then no object is left
// to tell apart, and the caller takes the page as it is.
//
// Which pixels form one object depends on the page alone, so a caller that knows the page
// stays as it is while the run works can have the objects found beside the run, on
// cores the run leaves idle (its serial stages, the object grabber above all), instead of
// after it.
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "raster/rselect.h"
#include "rastkit/rastkit.h"

namespace reditimpl {

class ConvertedObjects {
public:
    // `image` is the selection the run reads; it is only read until Split.
    explicit ConvertedObjects(rastImage image);
    ~ConvertedObjects();
    ConvertedObjects(const ConvertedObjects&) = delete;
    ConvertedObjects& operator=(const ConvertedObjects&) = delete;

    // Starts finding the image's objects on a thread of its own, on `threads` threads
    // (for 0, as many as the run was given; none for one), and sampling the records
    // beside Mark as they come. The image must not change until Settle or Split (the
    // destructor settles too). Without a thread, Split finds them. `meanwhile` runs on
    // the sampling's thread before the first record comes (not at all without that
    // thread); Empty, Settle, Whole and Split wait for it.
    void FindObjectsBeside(int threads = 0, std::function<void()> meanwhile = nullptr);
    // Waits for the objects being found beside the caller; after it the image may change
    // again (Split then finds the objects anew).
    void Settle();

    // One record of the run (kinds and layout of r2vResultRecord; the map polyline's
    // doubles for kind 5). Arrowhead triangles make no element and mark nothing.
    void Mark(int kind, const void* record);
    // Whether no record lies on a black pixel of the image.
    bool Empty();
    // Whether every object of the image is marked: the whole image converted, and the
    // caller takes it whole instead of splitting it. The image's uniform bitmap tiles are
    // then packed, as a split would have left them. False too when memory ran out or the
    // image keeps an undo log (Split then tells).
    bool Whole();
    // Moves every marked object (8-connected) from the image into `erased`, which must be
    // blank and of the image's size. 0 when memory ran out (the image then keeps what
    // `erased` did not get).
    int Split(rastImage erased);
    // Moves the pixels of `erased` (what the erase would take: marked objects, or the
    // whole image) that no record's element covers into `left` (blank, of its size), so
    // that they stay raster (see convcover.h). False when memory ran out: the pixels of
    // `erased` then lie in `erased` and `left` together.
    bool KeepUncovered(rastImage erased, rastImage left);

private:
    struct Record {
        int kind = 0;
        std::uint32_t count = 0;  // points of a point list
        std::int32_t v[8] = {};  // a point list's width in v[0]
        const double* points = nullptr;  // x, y pairs of a point list, in `records_`
    };
    // The records as they came, in blocks that never move.
    class Records;
    // The seeds of records [first, last), one per black stretch of each record.
    void SeedsOf(std::size_t first, std::size_t last, std::vector<IntPoint>& seeds) const;
    // About how many samples a record takes.
    static double Samples(const Record& r);
    // Samples every record once; false when memory ran out.
    bool Sample();
    // Samples the records and marks the objects under them; false when memory ran out.
    bool MarkObjects();
    // Appends the seeds of records [first, last) on `threads` threads, in record order;
    // `beside`: work beside a run, after other work for the threads.
    void SampleRange(std::size_t first, std::size_t last, int threads, bool beside,
                     std::vector<IntPoint>& seeds) const;
    // Tells the sampling beside Mark that no more records come; returns the records
    // handed to it, which it goes on sampling.
    std::size_t HandOverLast();
    // Ends the sampling beside Mark (when `keep`, once it has sampled what it was
    // handed); the seeds of the records it had reached go to seeds_ when `keep`. Returns
    // the records they cover (0 without them).
    std::size_t EndSamplingBeside(bool keep);

    struct Objects;
    struct Beside;

    rastImage image_;
    // Found beside the caller (by `finder_` until it is joined); dropped when the image
    // may change.
    std::unique_ptr<Objects> objects_;
    std::thread finder_;
    // Samples the records handed to it beside Mark, while the run hands back the rest.
    std::unique_ptr<Beside> sampler_;
    std::size_t handed_ = 0;  // records handed to `sampler_`
    std::unique_ptr<Records> records_;
    std::vector<IntPoint> seeds_;
    // The first seeds, whose objects are marked in `objects_`.
    std::size_t seedsMarked_ = 0;
    bool sampled_ = false;
    bool sampleFailed_ = false;
};

}  // namespace reditimpl
