// SPDX-License-Identifier: MIT
// The recorder: a bounded queue from the run's thread to an encoder thread
// that renders each picture, encodes it with libavcodec and muxes it with
// libavformat, with the speaker rendered by the same renderer as WAV files.
#include "run/recording.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "hosts/audio/speaker_render.h"
#include "picture/palette.h"
#include "picture/text_render.h"
#include "run/interrupt.h"
#include "run/output_file.h"

namespace demolib::recorder {

using detail::kTicksPerKilosecond;
using detail::kUnitsPerTick;
using detail::Picture;
using detail::SampleAt;
using detail::Time;

namespace {

// The retrace rate as a time base: 1000/70086 s per tick.
constexpr AVRational kTickBase{1000, kTicksPerKilosecond};
// Two seconds of pictures in the queue (about 10 MB).
constexpr size_t kQueueFrames = 140;
// The frames are drawn at the sizes of the table: the exact picture at
// 640x400, the 4:3 ones at 640x480, which both rasters (320 and 640 wide)
// fill by whole factors in width.
static_assert([] {
  for (const Format& f : kFormats)
    if (f.Pictures() &&
        (f.frame.width != 640 || f.frame.height != (f.kind == Kind::Mkv ? 400 : 480)))
      return false;
  return true;
}());

// One encoder thread, so that a run gives the same bytes on every machine:
// it costs the least in all (a second thread cost H.264 and VP9 15-18 %
// more at 640x480), and headless every kind still runs several times
// faster than real time.
constexpr int kThreads = 1;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Sound-only recordings are told how far the clock has gone at most this
// often, so that their sound is written as the run goes.
constexpr Time kReachStep = detail::kUnitsPerSecond / 10;

struct Item {
  enum Kind { kFrame, kTone, kReach, kStop };
  explicit Item(Kind k = kStop) : kind(k) {}
  Kind kind;
  int64_t tick = 0;
  Time time = 0;
  uint16_t hz = 0;
  std::unique_ptr<Picture> picture;
};

}  // namespace

class FfmpegRecorder final : public Recorder::Impl {
 public:
  FfmpegRecorder(std::string path, const Format& format, Time start, bool real_time, bool reserved)
      : path_(std::move(path)),
        format_(format),
        kind_(format.kind),
        start_(start),
        real_time_(real_time),
        reserved_(reserved) {}

  // Without Wait: the encoder quits where it is and the file is removed
  // (allocating nothing, as the run may be out of memory).
  ~FfmpegRecorder() override {
    if (thread_.joinable()) {
      {
        std::lock_guard lock(mutex_);
        quit_ = true;
      }
      wake_.notify_all();
      thread_.join();
    }
    Close();
    file_.Abandon();
  }

  // Throws std::bad_alloc when memory or the encoder's thread is missing.
  bool Open(std::string& error) {
    // Written beside its name and put in place when complete, so that a
    // recording cut short or failed leaves nothing behind.
    if (!file_.Open(path_, error, reserved_)) return false;
    if (!OpenContainer()) {
      Close();
      file_.Abandon();
      if (out_of_memory_.load()) throw std::bad_alloc();
      error = error_;
      return false;
    }
    try {
      thread_ = std::thread([this] { Loop(); });
    } catch (const std::system_error&) {
      Close();
      file_.Abandon();
      throw std::bad_alloc();
    }
    return true;
  }

  // The run's side.

  void Frame(const Picture& picture, int64_t tick) override {
    if (!format_.Pictures()) return;
    if (!Usable()) return;
    std::unique_lock lock(mutex_);
    if (stop_queued_) return;
    if (queued_frames_ >= kQueueFrames) {
      if (real_time_) {
        ++dropped_;
        return;
      }
      room_.wait(lock, [&] { return queued_frames_ < kQueueFrames; });
    }
    Item item(Item::kFrame);
    item.tick = tick;
    item.picture = std::make_unique<Picture>(picture);
    queue_.push_back(std::move(item));
    ++queued_frames_;
    lock.unlock();
    wake_.notify_one();
  }

  void Tone(Time time, uint16_t hz) override {
    if (!Usable()) return;
    {
      std::lock_guard lock(mutex_);
      if (stop_queued_) return;
      Item item(Item::kTone);
      item.time = time;
      item.hz = hz;
      queue_.push_back(std::move(item));
    }
    wake_.notify_one();
  }

  // The clock has reached now. Without pictures the encoder then writes
  // the sound up to it; headless, the run waits for room as for a frame.
  void Reach(Time now) override {
    if (format_.Pictures() || now < next_reach_) return;
    if (!Usable()) return;
    next_reach_ = now + kReachStep;
    std::unique_lock lock(mutex_);
    if (stop_queued_) return;
    if (queued_frames_ >= kQueueFrames) {
      if (real_time_) return;  // the next one covers this one
      room_.wait(lock, [&] { return queued_frames_ < kQueueFrames; });
    }
    Item item(Item::kReach);
    item.time = now;
    queue_.push_back(std::move(item));
    ++queued_frames_;
    lock.unlock();
    wake_.notify_one();
  }

  // The frames still queued are left out, counted, and the file finished
  // at once (after Stop, when the run has been asked to end).
  void DropBacklog() override { drop_.store(true); }

  void Stop(Time end, const Picture* final) override {
    {
      std::lock_guard lock(mutex_);
      if (stop_queued_) return;
      Item item(Item::kStop);
      item.time = end;
      if (final && format_.Pictures()) item.picture = std::make_unique<Picture>(*final);
      queue_.push_back(std::move(item));
      stop_queued_ = true;
    }
    wake_.notify_one();
  }

  bool Done() const override { return done_.load(); }

  Result Wait() override {
    if (thread_.joinable()) thread_.join();
    Close();
    if (!Failed()) file_.Commit(error_);
    // Removed before anything is allocated, as the run may be out of memory.
    if (Failed()) file_.Abandon();
    Result result;
    result.path = path_;
    result.pictures = format_.Pictures();
    result.out_of_memory = out_of_memory_.load();
    if (Failed()) {
      result.error = error_.empty() ? "cannot write " + path_ + ": out of memory" : error_;
      return result;
    }
    result.written = true;
    result.frames = frames_;
    result.seconds = frames_ > 0 ? static_cast<double>(video_ticks_) * 1000 / kTicksPerKilosecond
                                 : static_cast<double>(samples_) / detail::kSampleRate;
    result.dropped = dropped_;
    result.left_out = left_out_;
    return result;
  }

  const std::string& Path() const override { return path_; }

 private:
  // The encoder's side.

  void Loop() {
    for (;;) {
      Item item;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return !queue_.empty() || quit_; });
        if (quit_) break;
        item = std::move(queue_.front());
        queue_.pop_front();
        if (item.kind == Item::kFrame || item.kind == Item::kReach) --queued_frames_;
      }
      room_.notify_one();
      if (item.kind == Item::kFrame && drop_.load()) {
        ++left_out_;
        continue;
      }
      // An allocation that fails here is the run's out-of-memory stop (the
      // run's thread raises it at its next call); the rest of the queue is
      // only emptied, and the file removed.
      try {
        if (!Failed()) Handle(item);
      } catch (const std::bad_alloc&) {
        OutOfMemoryHere();
      }
      detail::NoteOutputProgress();
      if (item.kind == Item::kStop) break;
    }
    done_.store(true);
  }

  void Handle(const Item& item) {
    switch (item.kind) {
      case Item::kFrame: EncodePictureAt(*item.picture, item.tick); break;
      case Item::kTone: renderer_.Add(SampleAt(item.time), item.hz); break;
      case Item::kReach: AudioUpTo(SampleAt(item.time) - detail::SpeakerRenderer::kRamp); break;
      case Item::kStop: Finish(item.time, item.picture.get()); break;
    }
  }

  // The first failure is the one said. Running out of memory is only
  // noted, allocating nothing: it is noted where an allocation has just
  // failed, in a handler or the destructor, where a throw would end the
  // process (Wait says it).
  bool Failed() const { return out_of_memory_.load() || !error_.empty(); }
  void OutOfMemoryHere() noexcept { out_of_memory_.store(true); }

  // Its message may not find the memory either: then that is the failure.
  void SetError(const std::string& what, int code) noexcept {
    if (Failed()) return;
    try {
      error_ = "cannot write " + path_ + ": " +
               (what.empty() ? AvError(code) : what + ": " + AvError(code));
    } catch (const std::bad_alloc&) {
      OutOfMemoryHere();
    }
  }

  // The run's thread takes up an allocation failure of the encoder's, once
  // (the stop's own steps call here again); false: nothing more to queue.
  bool Usable() {
    if (!out_of_memory_.load()) return true;
    if (!raised_) {
      raised_ = true;
      throw std::bad_alloc();
    }
    return false;
  }

  bool Fail(const std::string& what, int code) {
    if (code == AVERROR(ENOMEM)) {
      OutOfMemoryHere();
      return false;
    }
    SetError(what, code);
    return false;
  }

  // Whether the file has taken every write so far. When it has not, its
  // own error (a full disk, a file size limit) becomes this recorder's, said
  // as every output says it.
  bool FileIntact() {
    const int code = fmt_ && fmt_->pb ? fmt_->pb->error : 0;
    if (code == 0) return true;
    return Fail("", code);
  }

  bool OpenContainer() {
    // Failures come back as this recorder's own one-line messages.
    av_log_set_level(AV_LOG_FATAL);
    // Pictures count from the first tick at or after the start, the sound
    // from the start.
    first_tick_ = (start_ + kUnitsPerTick - 1) / kUnitsPerTick;
    StartAudio(SampleAt(start_));
    // The name is a file's, whatever it looks like: never a protocol's URL
    // (a name with "http:" or "pipe:" in front opens nothing but a file).
    const std::string url = "file:" + file_.WritePath();
    int rc = avformat_alloc_output_context2(&fmt_, nullptr, format_.muxer, url.c_str());
    if (rc < 0) return Fail("no muxer", rc);
    fmt_->protocol_whitelist = av_strdup("file");
    if (!fmt_->protocol_whitelist) return Fail("", AVERROR(ENOMEM));
    // Bit-exact: no encoder versions or dates in the file, so that a
    // headless recording is the same every time.
    fmt_->flags |= AVFMT_FLAG_BITEXACT;
    if (format_.video && !OpenVideo()) return false;
    if (format_.audio && !OpenAudio()) return false;
    // Every read and write counts as progress, so that a long trailer (an
    // index moved to the front of a large file) is no hang to the watchdog.
    fmt_->interrupt_callback = {[](void*) {
                                  detail::NoteOutputProgress();
                                  return 0;
                                },
                                nullptr};
    AVDictionary* io_options = nullptr;
    av_dict_set(&io_options, "protocol_whitelist", "file", 0);
    rc =
        avio_open2(&fmt_->pb, url.c_str(), AVIO_FLAG_WRITE, &fmt_->interrupt_callback, &io_options);
    av_dict_free(&io_options);
    if (rc < 0) return Fail("cannot open", rc);
    AVDictionary* options = nullptr;
    if (kind_ == Kind::Mp4) av_dict_set(&options, "movflags", "+faststart", 0);
    if (kind_ == Kind::Apng) av_dict_set(&options, "plays", "0", 0);
    if (kind_ == Kind::Gif) av_dict_set(&options, "loop", "0", 0);
    rc = avformat_write_header(fmt_, &options);
    av_dict_free(&options);
    if (rc < 0) return FileIntact() && Fail("cannot write the header", rc);
    header_written_ = true;
    return FileIntact();
  }

  bool OpenVideo() {
    const FrameSize size = format_.frame;
    const char* name = format_.video;
    AVPixelFormat pix = AV_PIX_FMT_YUV420P;
    switch (kind_) {
      case Kind::Mkv:
      case Kind::Gif: pix = AV_PIX_FMT_PAL8; break;
      case Kind::Apng: pix = AV_PIX_FMT_RGB24; break;
      default: break;
    }
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) return Fail(std::string("no ") + name + " encoder", AVERROR_ENCODER_NOT_FOUND);
    venc_ = avcodec_alloc_context3(codec);
    if (!venc_) return Fail("", AVERROR(ENOMEM));
    venc_->width = size.width;
    venc_->height = size.height;
    venc_->pix_fmt = pix;
    // GIF counts in hundredths of a second; the others tick at 70.086 Hz.
    venc_->time_base = kind_ == Kind::Gif ? AVRational{1, 100} : kTickBase;
    venc_->framerate = kind_ == Kind::Gif ? AVRational{kTicksPerKilosecond / 2, 1000}
                                          : AVRational{kTicksPerKilosecond, 1000};
    venc_->flags |= AV_CODEC_FLAG_BITEXACT;
    venc_->thread_count = kThreads;
    // 5:6 shows the exact 640x400 at 4:3; the others are 4:3 already.
    venc_->sample_aspect_ratio = kind_ == Kind::Mkv ? AVRational{5, 6} : AVRational{1, 1};
    if (fmt_->oformat->flags & AVFMT_GLOBALHEADER) venc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    switch (kind_) {
      case Kind::Mkv:
        // Each frame a PNG of the indexes: doubled rows filter to zeros
        // ("up"), and zlib's level 3 is as fast as 1 on these pictures and
        // smaller.
        av_dict_set(&options, "pred", "up", 0);
        venc_->compression_level = 3;
        break;
      case Kind::Mp4:
        // The fastest analysis, which flat pictures lose little by, with
        // CABAC and B-frames (Main profile) for their size; tuned for
        // animation (stronger deblocking, more reference frames).
        av_dict_set(&options, "preset", "ultrafast", 0);
        av_dict_set(&options, "tune", "animation", 0);
        av_dict_set(&options, "x264-params", "cabac=1:bframes=3", 0);
        av_dict_set(&options, "crf", "20", 0);
        venc_->gop_size = 140;
        break;
      case Kind::Webm:
        av_dict_set(&options, "deadline", "realtime", 0);
        av_dict_set(&options, "cpu-used", "8", 0);
        av_dict_set(&options, "crf", "30", 0);
        av_dict_set(&options, "b", "0", 0);
        venc_->gop_size = 140;
        break;
      default: break;
    }
    if (pix == AV_PIX_FMT_YUV420P) {
      // Limited range with the BT.601 matrix, which players assume for a
      // picture this size when they ignore the tags; sRGB's primaries.
      venc_->color_range = AVCOL_RANGE_MPEG;
      venc_->colorspace = AVCOL_SPC_SMPTE170M;
      venc_->color_primaries = AVCOL_PRI_BT709;
      venc_->color_trc = AVCOL_TRC_BT709;
    }
    int rc = avcodec_open2(venc_, codec, &options);
    av_dict_free(&options);
    if (rc < 0) return Fail(std::string("cannot open the ") + name + " encoder", rc);
    vst_ = avformat_new_stream(fmt_, nullptr);
    if (!vst_) return Fail("", AVERROR(ENOMEM));
    vst_->time_base = venc_->time_base;
    vst_->avg_frame_rate = venc_->framerate;
    vst_->sample_aspect_ratio = venc_->sample_aspect_ratio;
    rc = avcodec_parameters_from_context(vst_->codecpar, venc_);
    if (rc < 0) return Fail("video parameters", rc);
    vframe_ = av_frame_alloc();
    if (!vframe_) return Fail("", AVERROR(ENOMEM));
    vframe_->format = pix;
    vframe_->width = size.width;
    vframe_->height = size.height;
    rc = av_frame_get_buffer(vframe_, 0);
    if (rc < 0) return Fail("video frame", rc);
    if (kind_ == Kind::Mkv) {
      last_packet_ = av_packet_alloc();
      if (!last_packet_) return Fail("video packet", AVERROR(ENOMEM));
    }
    return true;
  }

  bool OpenAudio() {
    const char* name = format_.audio;
    AVSampleFormat sample = AV_SAMPLE_FMT_S16;
    int bit_rate = 0;
    switch (kind_) {
      case Kind::Mp4: sample = AV_SAMPLE_FMT_FLTP, bit_rate = 128000; break;
      case Kind::Webm: bit_rate = 96000; break;
      default: break;
    }
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) return Fail(std::string("no ") + name + " encoder", AVERROR_ENCODER_NOT_FOUND);
    aenc_ = avcodec_alloc_context3(codec);
    if (!aenc_) return Fail("", AVERROR(ENOMEM));
    aenc_->sample_rate = detail::kSampleRate;
    aenc_->sample_fmt = sample;
    av_channel_layout_default(&aenc_->ch_layout, 1);
    aenc_->time_base = {1, detail::kSampleRate};
    aenc_->bit_rate = bit_rate;
    aenc_->flags |= AV_CODEC_FLAG_BITEXACT;
    aenc_->thread_count = 1;
    if (fmt_->oformat->flags & AVFMT_GLOBALHEADER) aenc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(aenc_, codec, nullptr);
    if (rc < 0) return Fail(std::string("cannot open the ") + name + " encoder", rc);
    ast_ = avformat_new_stream(fmt_, nullptr);
    if (!ast_) return Fail("", AVERROR(ENOMEM));
    ast_->time_base = aenc_->time_base;
    rc = avcodec_parameters_from_context(ast_->codecpar, aenc_);
    if (rc < 0) return Fail("audio parameters", rc);
    audio_frame_size_ =
        (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || aenc_->frame_size <= 0
            ? 4096
            : aenc_->frame_size;
    small_last_frame_ = (codec->capabilities &
                         (AV_CODEC_CAP_VARIABLE_FRAME_SIZE | AV_CODEC_CAP_SMALL_LAST_FRAME)) != 0;
    aframe_ = av_frame_alloc();
    if (!aframe_) return Fail("", AVERROR(ENOMEM));
    return true;
  }

  void StartAudio(int64_t sample) {
    audio_started_ = true;
    audio_origin_ = sample;
    renderer_.MoveTo(sample);
  }

  // Renders the speaker up to (not including) the absolute sample `until`
  // and encodes every whole audio frame.
  bool AudioUpTo(int64_t until) {
    if (!aenc_ || !audio_started_) return true;
    int16_t chunk[1024];
    while (renderer_.Position() < until) {
      const auto n =
          static_cast<size_t>(std::min<int64_t>(std::size(chunk), until - renderer_.Position()));
      renderer_.Render(chunk, n);
      pending_audio_.insert(pending_audio_.end(), chunk, chunk + n);
    }
    size_t used = 0;
    while (pending_audio_.size() - used >= static_cast<size_t>(audio_frame_size_)) {
      if (!EncodeAudio(pending_audio_.data() + used, audio_frame_size_)) return false;
      used += static_cast<size_t>(audio_frame_size_);
    }
    pending_audio_.erase(pending_audio_.begin(), pending_audio_.begin() + used);
    return true;
  }

  bool EncodeAudio(const int16_t* samples, int count) {
    aframe_->nb_samples = count;
    aframe_->format = aenc_->sample_fmt;
    aframe_->sample_rate = aenc_->sample_rate;
    av_channel_layout_copy(&aframe_->ch_layout, &aenc_->ch_layout);
    int rc = av_frame_get_buffer(aframe_, 0);
    if (rc < 0) return Fail("audio frame", rc);
    if (aenc_->sample_fmt == AV_SAMPLE_FMT_FLTP) {
      auto* out = reinterpret_cast<float*>(aframe_->data[0]);
      for (int i = 0; i < count; ++i) out[i] = static_cast<float>(samples[i]) / 32768.0f;
    } else {
      std::memcpy(aframe_->data[0], samples, static_cast<size_t>(count) * 2);
    }
    aframe_->pts = samples_;
    samples_ += count;
    rc = avcodec_send_frame(aenc_, aframe_);
    av_frame_unref(aframe_);
    if (rc < 0) return Fail("audio encoding", rc);
    return Drain(aenc_, ast_);
  }

  bool Drain(AVCodecContext* enc, AVStream* st) {
    AVPacket* pkt = av_packet_alloc();
    if (!pkt) return Fail("", AVERROR(ENOMEM));
    int rc = 0;
    while ((rc = avcodec_receive_packet(enc, pkt)) == 0) {
      if (enc == venc_ && last_packet_) {
        av_packet_unref(last_packet_);
        if (av_packet_ref(last_packet_, pkt) < 0) av_packet_free(&last_packet_);
      }
      av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
      pkt->stream_index = st->index;
      rc = av_interleaved_write_frame(fmt_, pkt);
      const bool intact = FileIntact();
      if (rc < 0 || !intact) {
        av_packet_free(&pkt);
        return intact && Fail("cannot write", rc);
      }
    }
    av_packet_free(&pkt);
    if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) return Fail("encoding", rc);
    return true;
  }

  void EncodePictureAt(const Picture& picture, int64_t tick, bool last = false) {
    if (tick <= last_tick_ || tick < first_tick_) return;
    // Every change before this tick has come (changes are stamped at or
    // after the tick being handled), so the sound up to it is final but for
    // the fade that a change at the tick gives the samples just before it.
    if (!AudioUpTo(SampleAt(tick * kUnitsPerTick) - detail::SpeakerRenderer::kRamp)) return;
    last_tick_ = tick;
    video_ticks_ = tick - first_tick_ + 1;
    int64_t n = tick - first_tick_;
    // GIF: every second tick, at the hundredth of a second it falls in;
    // the final picture takes the next such place.
    if (kind_ == Kind::Gif && n % 2 != 0) {
      if (!last) return;
      ++n;
    }
    const int64_t pts =
        kind_ == Kind::Gif ? (n * 100000 + kTicksPerKilosecond / 2) / kTicksPerKilosecond : n;
    const bool same = SameAsLast(picture, tick);
    ++frames_;
    // A frame of the lossless file stands alone: the same picture again is
    // the same packet again.
    if (same && last_packet_ && last_packet_->size > 0) {
      RepeatLastPacket(pts);
      return;
    }
    int rc = av_frame_make_writable(vframe_);
    if (rc < 0) {
      Fail("video frame", rc);
      return;
    }
    // Otherwise the frame still holds the picture, unless it changed.
    if (!same) {
      Draw(picture, tick);
      last_picture_ = picture;
      last_picture_tick_ = tick;
      have_last_ = true;
    }
    vframe_->pts = pts;
    rc = avcodec_send_frame(venc_, vframe_);
    if (rc < 0) {
      Fail("video encoding", rc);
      return;
    }
    Drain(venc_, vst_);
  }

  void RepeatLastPacket(int64_t pts) {
    AVPacket* pkt = av_packet_alloc();
    if (!pkt || av_packet_ref(pkt, last_packet_) < 0) {
      av_packet_free(&pkt);
      Fail("", AVERROR(ENOMEM));
      return;
    }
    pkt->pts = pkt->dts = pts;
    av_packet_rescale_ts(pkt, venc_->time_base, vst_->time_base);
    pkt->stream_index = vst_->index;
    const int rc = av_interleaved_write_frame(fmt_, pkt);
    av_packet_free(&pkt);
    if (const bool intact = FileIntact(); rc < 0 && intact) Fail("cannot write", rc);
  }

  // Whether a picture shows at tick what the last one drawn showed at its tick.
  bool SameAsLast(const Picture& p, int64_t tick) const {
    if (!have_last_ || p.text != last_picture_.text) return false;
    if (!p.text) return p.pixels == last_picture_.pixels && p.palette == last_picture_.palette;
    return p.cells == last_picture_.cells && p.cursor_x == last_picture_.cursor_x &&
           p.cursor_y == last_picture_.cursor_y &&
           detail::CursorVisibleAt(tick) == detail::CursorVisibleAt(last_picture_tick_) &&
           detail::BlinkVisibleAt(tick) == detail::BlinkVisibleAt(last_picture_tick_);
  }

  // The picture as palette indexes in its own raster (graphics 320x200,
  // text 640x400 in the 8-dot cells of the VGA's 640-dot modes, the ninth
  // column left out) and its colours as 0xFFRRGGBB. Text shows the cursor
  // and blinking characters in their phase at the tick, as the monitor does.
  const uint8_t* Indexes(const Picture& picture, int64_t tick, int& width, int& height,
                         uint32_t colours[256]) {
    if (!picture.text) {
      for (int i = 0; i < 256; ++i) {
        colours[i] = detail::PackArgb(detail::ToRgb8(picture.palette[i]));
      }
      width = detail::kPictureWidth;
      height = detail::kPictureHeight;
      return picture.pixels.data();
    }
    for (int i = 0; i < 256; ++i) {
      uint8_t r = 0, g = 0, b = 0;
      if (i < 16) detail::TextColourRgb(i, r, g, b);
      colours[i] = 0xFF000000u | uint32_t{r} << 16 | uint32_t{g} << 8 | b;
    }
    width = 640;
    height = 400;
    indexes_.resize(size_t{640} * 400);
    detail::RenderTextIndexed(picture, detail::CursorVisibleAt(tick), detail::BlinkVisibleAt(tick),
                              8, indexes_.data());
    return indexes_.data();
  }

  // The picture in the frame's format.
  void Draw(const Picture& picture, int64_t tick) {
    int width = 0, height = 0;
    uint32_t colours[256];
    const uint8_t* indexes = Indexes(picture, tick, width, height, colours);
    switch (kind_) {
      case Kind::Mkv: DrawExact(indexes, width, colours); break;
      case Kind::Mp4:
      case Kind::Webm: DrawYuv(indexes, width, height, colours); break;
      default: DrawPalette(indexes, width, height, colours); break;
    }
  }

  // 640x400 palette frames, the exact picture: graphics doubled in both
  // directions, text as it is.
  void DrawExact(const uint8_t* indexes, int width, const uint32_t colours[256]) {
    std::memcpy(vframe_->data[1], colours, 256 * 4);
    const int step = 640 / width;
    for (int y = 0; y < 400; ++y) {
      uint8_t* dst = vframe_->data[0] + ptrdiff_t{y} * vframe_->linesize[0];
      if (y % step != 0) {
        std::memcpy(dst, dst - vframe_->linesize[0], 640);
        continue;
      }
      const uint8_t* src = indexes + ptrdiff_t{y / step} * width;
      if (step == 1) {
        std::memcpy(dst, src, 640);
      } else {
        for (int x = 0; x < width; ++x) dst[2 * x] = dst[2 * x + 1] = src[x];
      }
    }
  }

  // The 4:3 picture in limited-range BT.601 YUV 4:2:0, scaled by area as
  // for screenshots, straight from the indexes: each colour is converted
  // once, and each source row once at the frame's width. Columns scale by a
  // whole factor; an output row is the mean of the source rows it covers.
  void DrawYuv(const uint8_t* indexes, int width, int height, const uint32_t colours[256]) {
    // Y, Cb and Cr of each colour, times 64 so that a mix rounds once, and
    // rounded for the rows and samples that are one colour's.
    int32_t ys[256], us[256], vs[256];
    uint8_t y8[256], u8[256], v8[256];
    for (int i = 0; i < 256; ++i) {
      const double r = colours[i] >> 16 & 255, g = colours[i] >> 8 & 255, b = colours[i] & 255;
      const double y = 0.299 * r + 0.587 * g + 0.114 * b;
      ys[i] = static_cast<int32_t>(std::lround(64 * (16 + y * 219 / 255)));
      us[i] = static_cast<int32_t>(std::lround(64 * (128 + (b - y) / 1.772 * 224 / 255)));
      vs[i] = static_cast<int32_t>(std::lround(64 * (128 + (r - y) / 1.402 * 224 / 255)));
      y8[i] = static_cast<uint8_t>((ys[i] + 32) >> 6);
      u8[i] = static_cast<uint8_t>((us[i] + 32) >> 6);
      v8[i] = static_cast<uint8_t>((vs[i] + 32) >> 6);
    }
    const bool doubled = vframe_->width == 2 * width;
    const int out_w = vframe_->width, out_h = vframe_->height, cw = out_w / 2;
    // Row r of the source at the frame's width: Y per pixel, Cb and Cr
    // summed over each pair of columns; the last two rows made are kept.
    const auto make_row = [&](int r, int slot) {
      const uint8_t* src = indexes + ptrdiff_t{r} * width;
      int32_t* y = &row_y_[size_t(slot) * out_w];
      int32_t* u = &row_u_[size_t(slot) * cw];
      int32_t* v = &row_v_[size_t(slot) * cw];
      if (doubled) {
        for (int c = 0; c < cw; ++c) {
          const uint8_t a = src[c];
          y[2 * c] = y[2 * c + 1] = ys[a];
          u[c] = 2 * us[a];
          v[c] = 2 * vs[a];
        }
      } else {
        for (int c = 0; c < cw; ++c) {
          const uint8_t a = src[2 * c], b = src[2 * c + 1];
          y[2 * c] = ys[a];
          y[2 * c + 1] = ys[b];
          u[c] = us[a] + us[b];
          v[c] = vs[a] + vs[b];
        }
      }
    };
    row_y_.resize(size_t{2} * out_w);
    row_u_.resize(size_t{2} * cw);
    row_v_.resize(size_t{2} * cw);
    int made[2] = {-1, -1};
    const auto slot_of = [&](int r) {
      if (made[0] == r) return 0;
      if (made[1] == r) return 1;
      const int slot = made[0] < made[1] ? 0 : 1;  // the older row
      make_row(r, slot);
      made[slot] = r;
      return slot;
    };
    // Two rows' chroma, unrounded.
    chroma_.resize(size_t{4} * cw);
    int32_t* cu[2] = {&chroma_[0], &chroma_[size_t(cw)]};
    int32_t* cv[2] = {&chroma_[size_t{2} * cw], &chroma_[size_t{3} * cw]};
    // Output row o covers source rows [o, o + 1) * height / out_h: `first`
    // with the weight w (in 256ths, so that mixes round by shifting) and,
    // unless w is all of it, the next.
    const auto cover = [&](int o, int& first, int32_t& w) {
      first = o * height / out_h;
      const int covered = std::min((o + 1) * height, (first + 1) * out_h) - o * height;
      w = (covered * 256 + height / 2) / height;
    };
    int pure_row = -1;  // the source row of the last output row that is one row's
    for (int o = 0; o < out_h; o += 2) {
      int firsts[2];
      int32_t ws[2];
      cover(o, firsts[0], ws[0]);
      cover(o + 1, firsts[1], ws[1]);
      if (ws[0] == 256 && ws[1] == 256 && firsts[0] == firsts[1] && doubled) {
        // Both rows are one source row's, each chroma sample one pixel's.
        const uint8_t* src = indexes + ptrdiff_t{firsts[0]} * width;
        uint8_t* d0 = vframe_->data[0] + ptrdiff_t{o} * vframe_->linesize[0];
        uint8_t* du = vframe_->data[1] + ptrdiff_t{o / 2} * vframe_->linesize[1];
        uint8_t* dv = vframe_->data[2] + ptrdiff_t{o / 2} * vframe_->linesize[2];
        for (int c = 0; c < cw; ++c) {
          const uint8_t a = src[c];
          d0[2 * c] = d0[2 * c + 1] = y8[a];
          du[c] = u8[a];
          dv[c] = v8[a];
        }
        std::memcpy(d0 + vframe_->linesize[0], d0, size_t(out_w));
        pure_row = firsts[0];
        continue;
      }
      for (int k = 0; k < 2; ++k) {
        const int first = firsts[k];
        const int32_t w = ws[k], w1 = 256 - w;
        const int s0 = slot_of(first);
        const int s1 = w1 > 0 ? slot_of(first + 1) : s0;
        const int32_t* y0 = &row_y_[size_t(s0) * out_w];
        const int32_t* y1 = &row_y_[size_t(s1) * out_w];
        uint8_t* dst = vframe_->data[0] + ptrdiff_t{o + k} * vframe_->linesize[0];
        if (w1 == 0 && pure_row == first && o + k > 0) {
          std::memcpy(dst, dst - vframe_->linesize[0], size_t(out_w));
        } else if (w1 == 0) {
          for (int x = 0; x < out_w; ++x) dst[x] = static_cast<uint8_t>((y0[x] + 32) >> 6);
        } else {
          // Y: 64ths times 256ths.
          for (int x = 0; x < out_w; ++x)
            dst[x] = static_cast<uint8_t>((y0[x] * w + y1[x] * w1 + (1 << 13)) >> 14);
        }
        pure_row = w1 == 0 ? first : -1;
        const int32_t* u0 = &row_u_[size_t(s0) * cw];
        const int32_t* u1 = &row_u_[size_t(s1) * cw];
        const int32_t* v0 = &row_v_[size_t(s0) * cw];
        const int32_t* v1 = &row_v_[size_t(s1) * cw];
        for (int c = 0; c < cw; ++c) {
          cu[k][c] = u0[c] * w + u1[c] * w1;
          cv[k][c] = v0[c] * w + v1[c] * w1;
        }
      }
      // Cb, Cr: the sum of 2 x 2 samples in 64ths times 256ths.
      uint8_t* du = vframe_->data[1] + ptrdiff_t{o / 2} * vframe_->linesize[1];
      uint8_t* dv = vframe_->data[2] + ptrdiff_t{o / 2} * vframe_->linesize[2];
      for (int c = 0; c < cw; ++c) {
        du[c] = static_cast<uint8_t>((cu[0][c] + cu[1][c] + (1 << 15)) >> 16);
        dv[c] = static_cast<uint8_t>((cv[0][c] + cv[1][c] + (1 << 15)) >> 16);
      }
    }
  }

  // 640x480 palette frames, nearest neighbour: graphics 2x in width and
  // 2.4x in height, text 1.2x in height. APNG holds one palette for all its
  // frames, and the palette turns, so its frames are the same in RGB.
  void DrawPalette(const uint8_t* indexes, int width, int height, const uint32_t colours[256]) {
    for (int y = 0; y < 480; ++y) {
      const uint8_t* row = indexes + ptrdiff_t{y * height / 480} * width;
      uint8_t* dst = vframe_->data[0] + ptrdiff_t{y} * vframe_->linesize[0];
      if (kind_ == Kind::Gif) {
        for (int x = 0; x < 640; ++x) dst[x] = row[x * width / 640];
        continue;
      }
      for (int x = 0; x < 640; ++x) {
        const uint32_t c = colours[row[x * width / 640]];
        dst[3 * x] = static_cast<uint8_t>(c >> 16);
        dst[3 * x + 1] = static_cast<uint8_t>(c >> 8);
        dst[3 * x + 2] = static_cast<uint8_t>(c);
      }
    }
    if (kind_ == Kind::Gif) std::memcpy(vframe_->data[1], colours, 256 * 4);
  }

  void Finish(Time end, const Picture* final) {
    if (format_.Pictures() && final && last_tick_ >= 0) {
      EncodePictureAt(*final, last_tick_ + 1, true);
      if (Failed()) return;
    }
    // The sound runs to the end of the last frame (silence after the
    // run's end), or to the end itself without pictures.
    const int64_t end_sample = SampleAt(end);
    renderer_.Add(end_sample, 0);
    if (format_.Pictures() && last_tick_ >= 0) {
      const int64_t video_end = SampleAt((last_tick_ + 1) * kUnitsPerTick);
      if (!AudioUpTo(std::max(video_end, audio_origin_))) return;
    } else {
      if (!AudioUpTo(end_sample)) return;
    }
    if (aenc_ && !pending_audio_.empty()) {
      if (!small_last_frame_) pending_audio_.resize(static_cast<size_t>(audio_frame_size_), 0);
      if (!EncodeAudio(pending_audio_.data(), static_cast<int>(pending_audio_.size()))) return;
      pending_audio_.clear();
    }
    if (venc_) {
      avcodec_send_frame(venc_, nullptr);
      if (!Drain(venc_, vst_)) return;
    }
    if (aenc_) {
      avcodec_send_frame(aenc_, nullptr);
      if (!Drain(aenc_, ast_)) return;
    }
    const int rc = av_write_trailer(fmt_);
    trailer_written_ = true;
    if (FileIntact() && rc < 0) Fail("cannot finish", rc);
  }

  void Close() {
    if (fmt_) {
      if (header_written_ && !trailer_written_) av_write_trailer(fmt_);
      if (fmt_->pb) {
        FileIntact();
        const int rc = avio_closep(&fmt_->pb);
        if (rc < 0) SetError("", rc);
      }
      avformat_free_context(fmt_);
      fmt_ = nullptr;
    }
    avcodec_free_context(&venc_);
    avcodec_free_context(&aenc_);
    av_frame_free(&vframe_);
    av_frame_free(&aframe_);
    av_packet_free(&last_packet_);
  }

  const std::string path_;
  const Format& format_;
  const Kind kind_;
  const Time start_;
  const bool real_time_;
  const bool reserved_;
  detail::OutputFile file_;  // the run's thread's (opened, committed, abandoned there)
  Time next_reach_ = 0;      // the run's thread's
  bool raised_ = false;      // the run's thread's: out of memory taken up

  // Shared between the threads.
  mutable std::mutex mutex_;
  std::condition_variable wake_, room_;
  std::deque<Item> queue_;
  size_t queued_frames_ = 0;
  bool stop_queued_ = false;
  bool quit_ = false;  // the recorder is gone unfinished
  int64_t dropped_ = 0;
  std::atomic<bool> done_{false};
  std::atomic<bool> drop_{false};
  std::atomic<bool> out_of_memory_{false};
  std::thread thread_;

  // The encoder thread's own (read by Wait after the join).
  std::string error_;
  AVFormatContext* fmt_ = nullptr;
  AVCodecContext* venc_ = nullptr;
  AVCodecContext* aenc_ = nullptr;
  AVStream* vst_ = nullptr;
  AVStream* ast_ = nullptr;
  AVFrame* vframe_ = nullptr;
  AVFrame* aframe_ = nullptr;
  AVPacket* last_packet_ = nullptr;  // the lossless file's, to repeat
  bool header_written_ = false, trailer_written_ = false;
  detail::SpeakerRenderer renderer_;
  bool audio_started_ = false;
  int64_t audio_origin_ = 0;
  int audio_frame_size_ = 4096;
  bool small_last_frame_ = true;
  std::vector<int16_t> pending_audio_;
  int64_t samples_ = 0;  // audio samples encoded
  int64_t first_tick_ = 0, last_tick_ = -1;
  int64_t frames_ = 0;                          // pictures encoded
  int64_t left_out_ = 0;                        // frames of the backlog dropped at the end
  int64_t video_ticks_ = 0;                     // ticks the pictures span
  std::vector<uint8_t> indexes_;                // a text picture's
  std::vector<int32_t> row_y_, row_u_, row_v_;  // DrawYuv's source rows
  std::vector<int32_t> chroma_;                 // and its rows of chroma
  Picture last_picture_;                        // the last drawn, at its tick
  int64_t last_picture_tick_ = 0;
  bool have_last_ = false;
};

}  // namespace demolib::recorder

// The plugin's entry point (run/recording.h), and the build it is of.
extern "C" {

__attribute__((visibility("default"))) extern const char DEMOS_RECORDER_BUILD_SYMBOL[] =
    DEMOS_RECORDER_BUILD;

__attribute__((visibility("default"))) demolib::recorder::Recorder::Impl* DEMOS_RECORDER_ENTRY(
    const std::string& path, const demolib::recorder::Format& format, demolib::detail::Time start,
    bool real_time, bool reserved, std::string& error) {
  auto impl =
      std::make_unique<demolib::recorder::FfmpegRecorder>(path, format, start, real_time, reserved);
  if (!impl->Open(error)) return nullptr;
  return impl.release();
}

}  // extern "C"
