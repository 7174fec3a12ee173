#pragma once

struct burn_source;

namespace brisquel::burnkit {

// A burn source that reads the image library's stream when its fifo has filled. The library's
// writer thread puts the image into the fifo one 2 KiB block at a time and wakes a reader that
// waits in it for every block; with small files the two threads then trade the core once per
// file. This source waits outside the fifo instead, in short sleeps, until it is half full or
// the image has ended (or a few milliseconds have passed), and the writer runs on meanwhile.
// Takes over the caller's reference to inner (made by iso_image_create_burn_source); the result
// belongs to the caller (burn_source_free). Null when memory runs out (inner is still the
// caller's).
burn_source* FilledFifoSource(burn_source* inner);

}  // namespace brisquel::burnkit
