// Encodes the Ogg Vorbis and MP3 files the sound tests read: sine tones as
// test_support::ToneSamples makes them (440 Hz, the second channel at 660 Hz,
// half amplitude). Run at build time with the output folder as argument.
// A program of its own: libvorbisenc and LAME may not be linked beside the
// decoders under test.
#include <lame/lame.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// The same arithmetic as test_support::ToneSamples with its defaults; change both together, or the
// encoded files no longer match the tones made in the tests.
std::vector<int16_t> Tone(int channels, int rate, double seconds) {
  const size_t frames = static_cast<size_t>(seconds * rate);
  std::vector<int16_t> samples(frames * channels);
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      const double f = 440.0 * (1.0 + c / 2.0);
      samples[i * channels + c] =
          static_cast<int16_t>(std::lround(0.5 * 32767.0 * std::sin(2 * M_PI * f * i / rate)));
    }
  return samples;
}

// With an element size of 1, fwrite returns bytes, so a short write shows as a smaller count. Zero
// bytes count as success.
bool WriteAll(FILE* file, const void* data, size_t size) {
  return size == 0 || std::fwrite(data, 1, size, file) == size;
}

// Samples go into the encoder in chunks, come out as blocks, then packets, then Ogg pages, and the
// pages go to the file. After a failed write `ok` stays false and nothing more is written, but
// encoding runs on to the last page.
bool EncodeOgg(const std::string& path, int channels, int rate, double seconds) {
  const std::vector<int16_t> pcm = Tone(channels, rate, seconds);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, rate, 0.4f) != 0) return false;
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 12345);  // fixed serial: the same bytes every build
  ogg_packet header, headerComment, headerCode;
  vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComment);
  ogg_stream_packetin(&stream, &headerCode);
  ogg_page page;
  bool ok = true;
  // Flushing forces the headers out even though they do not fill a page, because Vorbis audio has
  // to begin on a fresh page.
  while (ogg_stream_flush(&stream, &page) != 0)
    ok = ok && WriteAll(file, page.header, page.header_len) && WriteAll(file, page.body, page.body_len);

  const size_t frames = pcm.size() / channels;
  size_t done = 0;
  bool eos = false;
  while (!eos) {
    // The last chunk is shorter: 44100 frames make 43 chunks of 1024 and one of 68. After that the
    // chunk is 0.
    const size_t chunk = std::min<size_t>(1024, frames - done);
    if (chunk == 0) {
      // Zero frames tell the encoder that the input has ended. It then marks its last packet,
      // whose page sets `eos`; without this call the loop would not end.
      vorbis_analysis_wrote(&dsp, 0);
    } else {
      // The encoder wants one float array per channel within -1..1, so the interleaved samples are
      // separated and scaled.
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(chunk));
      for (size_t i = 0; i < chunk; ++i)
        for (int c = 0; c < channels; ++c)
          buffer[c][i] = pcm[(done + i) * channels + c] / 32768.0f;
      vorbis_analysis_wrote(&dsp, static_cast<int>(chunk));
      done += chunk;
    }
    // One chunk may complete no block or several, so blocks are drawn until none is ready.
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      // No packet is taken here, since the bitrate manager hands the packets out below.
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
        ogg_stream_packetin(&stream, &packet);
        // Unlike the flush above, pageout waits until a page is full or the stream ends.
        while (!eos && ogg_stream_pageout(&stream, &page) != 0) {
          ok = ok && WriteAll(file, page.header, page.header_len) &&
               WriteAll(file, page.body, page.body_len);
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
  }
  // The info is cleared last because the encoder state refers to it.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  // fclose comes first so that the file is closed even when `ok` is false; it also reports errors
  // from the final buffered write.
  return std::fclose(file) == 0 && ok;
}

// Encodes the whole tone into memory and opens the file only once that has succeeded.
bool EncodeMp3(const std::string& path, int channels, int rate, double seconds) {
  std::vector<int16_t> pcm = Tone(channels, rate, seconds);
  lame_global_flags* lame = lame_init();
  if (lame == nullptr) return false;
  lame_set_num_channels(lame, channels);
  lame_set_in_samplerate(lame, rate);
  // Set explicitly, as LAME may otherwise choose a lower output rate to suit the bitrate.
  lame_set_out_samplerate(lame, rate);
  lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
  lame_set_brate(lame, channels == 1 ? 64 : 128);
  // Without the tag frame the file begins directly with encoded sound.
  lame_set_bWriteVbrTag(lame, 0);
  if (lame_init_params(lame) < 0) return false;
  const int frames = static_cast<int>(pcm.size() / channels);
  // LAME's worst-case size, 1.25 bytes per frame plus 7200: one second at 44100 Hz reserves 62325
  // bytes.
  std::vector<unsigned char> out(static_cast<size_t>(1.25 * frames + 7200));
  // The interleaved call expects two channels, so mono passes its one buffer as both left and
  // right.
  int size = channels == 1
                 ? lame_encode_buffer(lame, pcm.data(), pcm.data(), frames, out.data(),
                                      static_cast<int>(out.size()))
                 : lame_encode_buffer_interleaved(lame, pcm.data(), frames, out.data(),
                                                  static_cast<int>(out.size()));
  if (size < 0) return false;
  // LAME holds back samples for frames not yet complete; the flush appends them after the bytes
  // already written, within the room left.
  const int tail = lame_encode_flush(lame, out.data() + size, static_cast<int>(out.size()) - size);
  if (tail < 0) return false;
  size += tail;
  lame_close(lame);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = WriteAll(file, out.data(), static_cast<size_t>(size));
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sound_fixtures <folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  // The names must equal the constants in SoundFiles.h. The first failure stops the rest.
  const bool ok = EncodeOgg(dir + "/tone_44100_stereo.ogg", 2, 44100, 1.0) &&
                  EncodeOgg(dir + "/tone_22050_mono.ogg", 1, 22050, 0.5) &&
                  EncodeMp3(dir + "/tone_44100_stereo.mp3", 2, 44100, 1.0) &&
                  EncodeMp3(dir + "/tone_22050_mono.mp3", 1, 22050, 0.5);
  if (!ok) {
    std::fprintf(stderr, "make_sound_fixtures: encoding failed\n");
    return 1;
  }
  return 0;
}
