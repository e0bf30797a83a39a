/*
 * Walks a ggml speech model from its first byte to its last and returns an error at the first
 * thing that does not fit. One Reader carries the position through three steps that must run in
 * file order: hyper-parameters, then mel filters and vocabulary, then tensors. The
 * hyper-parameters are bounded first because the later steps build on them: they limit the word
 * count and produce the table of tensors that the file must match, each exactly once.
 */
#include "model_check.h"

#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <system_error>

namespace kalemba {

namespace {

// Numbers are stored low byte first, so a model file begins with the bytes 6c 6d 67 67, which read
// as "lmgg".
constexpr std::uint32_t kMagic = 0x67676d6c;  // "ggml"
// The codes serve twice: as the range allowed for the header's ftype, and as the type written in
// each tensor's own header.
constexpr std::int32_t kTypeF32 = 0, kTypeF16 = 1;

// The widest shape accepted: the small multilingual model (a test model is narrower).
struct Limits {
  static constexpr std::int32_t min_vocab = 51864, max_vocab = 51866;  // English-only .. large-v3
  static constexpr std::int32_t max_audio_ctx = 1500;                  // 30 s windows
  static constexpr std::int32_t max_state = 768, max_heads = 12, max_layers = 12;
  static constexpr std::int32_t min_text_ctx = 16, max_text_ctx = 448;
  static constexpr std::int32_t mels = 80, fft_bins = 201;  // 1 + 400 / 2
  // Bounds the buffer made for a name before the name is read. The longest expected names, such as
  // decoder.blocks.11.cross_attn.query.weight, have 41 characters.
  static constexpr std::int32_t max_name = 128;
};

// The fields stand in file order, eleven numbers of four bytes after the four-byte magic, so the
// mel filters begin at byte 48.
struct Hyper {
  std::int32_t n_vocab, n_audio_ctx, n_audio_state, n_audio_head, n_audio_layer, n_text_ctx, n_text_state,
      n_text_head, n_text_layer, n_mels, ftype;
};

struct Expected {
  std::int32_t type;
  std::array<std::int64_t, 4> ne;
  // Set once the tensor's data has been passed, so a second one of the same name is refused.
  bool seen = false;
};

Error bad(const std::string& what) { return error("model_load", what); }

// Sequential little-endian reads, each checked against the file's length before it is made.
class Reader {
 public:
  // The longest span that skip() passes by reading. The mel filters, 80 x 201 x 4 = 64320 bytes,
  // still fall under it; large tensors are passed by seeking.
  static constexpr std::uint64_t kReadThrough = 64 * 1024;

  Reader(std::istream& in, std::uint64_t length) : in_(in), length_(length) {}
  std::uint64_t position() const { return position_; }
  // Cannot wrap below zero: position_ grows only by amounts already compared with what is left.
  std::uint64_t left() const { return length_ - position_; }

  bool i32(std::int32_t& out) {
    std::uint32_t u;
    if (!u32(u)) return false;
    // Copying the bits keeps the sign: the bytes ff ff ff ff become -1, which the callers' range
    // checks then refuse.
    std::memcpy(&out, &u, sizeof out);
    return true;
  }
  bool u32(std::uint32_t& out) {
    unsigned char b[4];
    if (!bytes(reinterpret_cast<char*>(b), 4)) return false;
    // The top byte is made unsigned before its shift; as an int, 0x80 or more moved up by 24 bits
    // would run into the sign bit.
    out = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    return true;
  }
  // position_ moves only after a full read. After a failure it may no longer agree with the
  // stream, so callers must give up at the first false.
  bool bytes(char* out, std::uint64_t n) {
    if (n > left()) return false;
    if (!in_.read(out, static_cast<std::streamsize>(n))) return false;
    position_ += n;
    return true;
  }
  bool skip(std::uint64_t n) {
    if (n > left()) return false;
    if (n == 0) return true;
    // Short spans (the vocabulary's words) are read through the stream's buffer: a seek would
    // drop the buffer and cost two system calls per word.
    if (n <= kReadThrough) {
      // Meeting the end early sets only the end-of-file flag, which the test of the stream does
      // not see, so the count has to be compared too.
      if (!in_.ignore(static_cast<std::streamsize>(n)) || in_.gcount() != static_cast<std::streamsize>(n)) return false;
      position_ += n;
      return true;
    }
    // A file stream seeks past its end without complaint, so the last skipped byte is read.
    char last;
    if (!in_.seekg(static_cast<std::streamoff>(n - 1), std::ios::cur) || !in_.read(&last, 1)) return false;
    position_ += n;
    return true;
  }

 private:
  std::istream& in_;
  std::uint64_t length_;
  std::uint64_t position_ = 0;
};

// On success every size is at least 1 and within Limits, which the later steps rely on when they
// divide, multiply and build names from these numbers.
Result<Hyper> read_hyper(Reader& r) {
  std::uint32_t magic;
  if (!r.u32(magic)) return bad("the file is too short to be a model");
  if (magic != kMagic) return bad("not a ggml model (bad magic number)");
  Hyper h;
  for (std::int32_t* field : {&h.n_vocab, &h.n_audio_ctx, &h.n_audio_state, &h.n_audio_head, &h.n_audio_layer,
                              &h.n_text_ctx, &h.n_text_state, &h.n_text_head, &h.n_text_layer, &h.n_mels, &h.ftype})
    if (!r.i32(*field)) return bad("the header is cut short");

  struct Range {
    const char* name;
    std::int32_t value, min, max;
  };
  const Range ranges[] = {
      {"n_vocab", h.n_vocab, Limits::min_vocab, Limits::max_vocab},
      {"n_audio_ctx", h.n_audio_ctx, 1, Limits::max_audio_ctx},
      {"n_audio_state", h.n_audio_state, 1, Limits::max_state},
      {"n_audio_head", h.n_audio_head, 1, Limits::max_heads},
      {"n_audio_layer", h.n_audio_layer, 1, Limits::max_layers},
      {"n_text_ctx", h.n_text_ctx, Limits::min_text_ctx, Limits::max_text_ctx},
      {"n_text_state", h.n_text_state, 1, Limits::max_state},
      {"n_text_head", h.n_text_head, 1, Limits::max_heads},
      {"n_text_layer", h.n_text_layer, 1, Limits::max_layers},
      {"n_mels", h.n_mels, Limits::mels, Limits::mels},
      {"ftype", h.ftype, kTypeF32, kTypeF16},  // float32 or float16 weights, not quantized
  };
  for (const auto& f : ranges)
    if (f.value < f.min || f.value > f.max)
      return bad(std::string(f.name) + " = " + std::to_string(f.value) + " is outside " + std::to_string(f.min) +
                 ".." + std::to_string(f.max));
  if (h.n_text_state != h.n_audio_state) return bad("the encoder and decoder widths differ");
  // The ranges above have already refused zero heads, so neither remainder divides by zero. A
  // width of 64 with 3 heads leaves 1 and is refused.
  if (h.n_audio_state % h.n_audio_head != 0 || h.n_text_state % h.n_text_head != 0)
    return bad("the width is not a multiple of the number of heads");
  return h;
}

Status read_filters_and_vocabulary(Reader& r, const Hyper& h) {
  std::int32_t n_mel, n_fft;
  if (!r.i32(n_mel) || !r.i32(n_fft)) return bad("the mel filters are cut short");
  // The filter bank repeats the number of mel bands, so the two places must agree before the
  // product below is used as a span.
  if (n_mel != h.n_mels || n_fft != Limits::fft_bins)
    return bad("the mel filter bank is " + std::to_string(n_mel) + " x " + std::to_string(n_fft) + ", not " +
               std::to_string(h.n_mels) + " x " + std::to_string(Limits::fft_bins));
  if (!r.skip(std::uint64_t(n_mel) * std::uint64_t(n_fft) * 4)) return bad("the mel filters are cut short");

  std::int32_t n_words;
  if (!r.i32(n_words)) return bad("the vocabulary is cut short");
  // Fewer words than tokens are accepted, more are not; this also bounds the loop below.
  if (n_words < 0 || n_words > h.n_vocab)
    return bad("the vocabulary holds " + std::to_string(n_words) + " words for " + std::to_string(h.n_vocab) +
               " tokens");
  for (std::int32_t i = 0; i < n_words; ++i) {
    std::uint32_t length;
    // The length is read unsigned, so a stored -1 means 4294967295 bytes, and skip() refuses it
    // when the file has less left. An empty word passes.
    if (!r.u32(length) || !r.skip(length)) return bad("the vocabulary is cut short at word " + std::to_string(i));
  }
  return ok_status();
}

// Every tensor the recogniser creates for these hyper-parameters, with its type and shape
// (fastest dimension first, unused dimensions 1), as it compares them with the file.
std::map<std::string, Expected> expected_tensors(const Hyper& h) {
  // Only weight matrices, the token embedding and the convolution kernels follow ftype. Biases,
  // layer norms and positional embeddings are float32 in both cases.
  const std::int32_t wtype = h.ftype == 0 ? kTypeF32 : kTypeF16;
  const std::int32_t conv = wtype;  // the convolutions stay float16 unless everything is float32
  const std::int64_t s = h.n_audio_state, t = h.n_text_state;
  std::map<std::string, Expected> out;
  auto add = [&](const std::string& name, std::int32_t type, std::array<std::int64_t, 4> ne) {
    out.emplace(name, Expected{type, ne});
  };
  // Adds one transformer block of width d: 15 tensors, or 24 with cross-attention. With the 11
  // outside the blocks, a model of 12 and 12 layers has 11 + 12 x 15 + 12 x 24 = 479.
  auto block = [&](const std::string& p, std::int64_t d, bool cross) {
    add(p + ".mlp_ln.weight", kTypeF32, {d, 1, 1, 1});
    add(p + ".mlp_ln.bias", kTypeF32, {d, 1, 1, 1});
    add(p + ".mlp.0.weight", wtype, {d, 4 * d, 1, 1});
    add(p + ".mlp.0.bias", kTypeF32, {4 * d, 1, 1, 1});
    add(p + ".mlp.2.weight", wtype, {4 * d, d, 1, 1});
    add(p + ".mlp.2.bias", kTypeF32, {d, 1, 1, 1});
    for (std::string kind : {"attn", "cross_attn"}) {
      if (kind == "cross_attn" && !cross) continue;
      add(p + "." + kind + "_ln.weight", kTypeF32, {d, 1, 1, 1});
      add(p + "." + kind + "_ln.bias", kTypeF32, {d, 1, 1, 1});
      add(p + "." + kind + ".query.weight", wtype, {d, d, 1, 1});
      add(p + "." + kind + ".query.bias", kTypeF32, {d, 1, 1, 1});
      // The key projection has no bias, so a file that carries one is refused for an unknown
      // tensor.
      add(p + "." + kind + ".key.weight", wtype, {d, d, 1, 1});
      add(p + "." + kind + ".value.weight", wtype, {d, d, 1, 1});
      add(p + "." + kind + ".value.bias", kTypeF32, {d, 1, 1, 1});
      add(p + "." + kind + ".out.weight", wtype, {d, d, 1, 1});
      add(p + "." + kind + ".out.bias", kTypeF32, {d, 1, 1, 1});
    }
  };
  add("encoder.positional_embedding", kTypeF32, {s, h.n_audio_ctx, 1, 1});
  add("encoder.conv1.weight", conv, {3, h.n_mels, s, 1});
  // Convolution biases are 1 x width, unlike the other biases. A flat one of s elements would read
  // as {s, 1, 1, 1} and be refused for its shape when s is above 1.
  add("encoder.conv1.bias", kTypeF32, {1, s, 1, 1});
  add("encoder.conv2.weight", conv, {3, s, s, 1});
  add("encoder.conv2.bias", kTypeF32, {1, s, 1, 1});
  add("encoder.ln_post.weight", kTypeF32, {s, 1, 1, 1});
  add("encoder.ln_post.bias", kTypeF32, {s, 1, 1, 1});
  for (int i = 0; i < h.n_audio_layer; ++i) block("encoder.blocks." + std::to_string(i), s, false);
  add("decoder.positional_embedding", kTypeF32, {t, h.n_text_ctx, 1, 1});
  add("decoder.token_embedding.weight", wtype, {t, h.n_vocab, 1, 1});
  add("decoder.ln.weight", kTypeF32, {t, 1, 1, 1});
  add("decoder.ln.bias", kTypeF32, {t, 1, 1, 1});
  for (int i = 0; i < h.n_text_layer; ++i) block("decoder.blocks." + std::to_string(i), t, true);
  return out;
}

// Makes a name from the file fit for an error message: bytes outside printable ASCII become
// escapes, so 0xff is shown as \xff.
std::string printable(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      // Four characters and the terminating zero. The loop's unsigned char keeps the value within
      // two hex digits.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

// Accepts the tensors in any order, matching them by name against the expected table.
Status read_tensors(Reader& r, const Hyper& h) {
  auto expected = expected_tensors(h);
  std::size_t seen = 0;
  // No tensor count is read, so the loop runs until the bytes are used up, and stray bytes at the
  // end are taken for another header.
  while (r.left() > 0) {
    const std::string at = " (tensor " + std::to_string(seen + 1) + ")";
    std::int32_t n_dims, name_length, type;
    if (!r.i32(n_dims) || !r.i32(name_length) || !r.i32(type)) return bad("a tensor header is cut short" + at);
    // Must come before the dimensions are read, because the loop below writes n_dims entries into
    // the four slots of ne.
    if (n_dims < 1 || n_dims > 4) return bad("a tensor has " + std::to_string(n_dims) + " dimensions" + at);
    if (name_length < 1 || name_length > Limits::max_name)
      return bad("a tensor name is " + std::to_string(name_length) + " bytes long" + at);
    if (type != kTypeF32 && type != kTypeF16) return bad("a tensor has the unknown type " + std::to_string(type) + at);
    std::array<std::int64_t, 4> ne{1, 1, 1, 1};
    for (int i = 0; i < n_dims; ++i) {
      std::int32_t n;
      if (!r.i32(n)) return bad("a tensor header is cut short" + at);
      if (n < 1) return bad("a tensor has a dimension of " + std::to_string(n) + at);
      ne[i] = n;
    }
    std::string name(static_cast<std::size_t>(name_length), '\0');
    if (!r.bytes(name.data(), name.size())) return bad("a tensor name is cut short" + at);
    auto it = expected.find(name);
    if (it == expected.end()) return bad("unknown tensor '" + printable(name) + "'");
    // From here on the name equals one in the table, so messages can show it without printable().
    Expected& want = it->second;
    if (want.seen) return bad("tensor '" + name + "' appears twice");
    if (ne != want.ne) return bad("tensor '" + name + "' has the wrong shape");
    if (type != want.type) return bad("tensor '" + name + "' has the wrong type");
    // Shapes are bounded by the hyper-parameters, so this cannot overflow.
    const std::uint64_t size = std::uint64_t(ne[0] * ne[1] * ne[2] * ne[3]) * (type == kTypeF32 ? 4 : 2);
    // For example, a float32 tensor of 64 x 150 spans 38400 bytes.
    if (!r.skip(size)) return bad("tensor '" + name + "' is cut short");
    want.seen = true;
    ++seen;
  }
  // Unknown and repeated names were refused above, so equal counts mean that every expected tensor
  // was there.
  if (seen != expected.size())
    return bad("the file holds " + std::to_string(seen) + " of the model's " + std::to_string(expected.size()) +
               " tensors");
  return ok_status();
}

}  // namespace

// The stream must stand at the magic, since the Reader counts its position from there.
Status check_model_stream(std::istream& in, std::uint64_t length) {
  Reader r(in, length);
  auto hyper = read_hyper(r);
  if (!hyper) return std::move(hyper).take_error();
  if (auto s = read_filters_and_vocabulary(r, hyper.value()); !s) return s;
  return read_tensors(r, hyper.value());
}

Status check_model_file(const std::filesystem::path& path) {
  std::error_code ec;
  const auto length = std::filesystem::file_size(path, ec);
  // A missing file already ends here, as an error value and not an exception, because file_size
  // was given an error code.
  if (ec) return bad("cannot measure the file: " + ec.message());
  // Binary mode keeps Windows from translating line ends, which would make the bytes read disagree
  // with the measured length.
  std::ifstream in(path, std::ios::binary);
  if (!in) return bad("cannot open the file");
  return check_model_stream(in, length);
}

}  // namespace kalemba
