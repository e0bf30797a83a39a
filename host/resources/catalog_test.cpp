/*
 * Checks the catalogue code from the inside out: single entries, whole documents, the serial in
 * the signed comment, then complete fetches from a local nginx. The decoder tests are tables in
 * which a case differs from a valid input in one respect, so a failure points at one rule. The
 * fetch tests publish a body and its signature under a path prefix and select the pair by adding
 * that prefix to the server URL. Keys are made within the tests, and the matching public key is
 * handed to the fetch.
 */
#include "catalog.h"

#include <gtest/gtest.h>

#include "../update/test_signing.h"
#include "test_servers.h"

namespace kalemba {
namespace {

using testing_support::Nginx;

const char* kSha = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// Builds a valid entry and then replaces, adds or removes one field, so that a refusal can come
// from that field alone. An unknown name such as "extra" is simply added.
Json entry_with(const char* field, Json value) {
  Json e = {{"version", 3}, {"size", 1000}, {"sha256", kSha}, {"url", "/api/resources/voices/fr.json"}};
  // A discarded value asks for removal. Null could not serve as the mark, because null is itself a
  // case to test.
  if (value.is_discarded()) {
    e.erase(field);
  } else {
    e[field] = std::move(value);
  }
  return e;
}

const Json kAbsent = Json(Json::value_t::discarded);

TEST(CatalogEntry, DecodesExactWidthsAndTypes) {
  struct Case {
    const char* field;
    Json value;
    bool decodes;
  };
  // The limits come in pairs: 4294967295 fits 32 bits and 4294967296 does not. The size just past
  // 64 bits has to be parsed from text, as no C++ integer literal can hold it. 3.0 and 1e3 are
  // whole numbers but are stored as floats, hence refused. Plain literals such as 0 are signed and
  // those with a `u` unsigned, so both branches of the integer check are used.
  const Case cases[] = {
      {"version", 0, true},
      {"version", 4294967295u, true},
      {"version", 4294967296u, false},
      {"version", -1, false},
      {"version", 3.0, false},
      {"version", 3.5, false},
      {"version", "3", false},
      {"version", nullptr, false},
      {"version", kAbsent, false},
      {"size", 0, true},
      {"size", 18446744073709551615u, true},
      {"size", Json::parse("18446744073709551616"), false},
      {"size", -1000, false},
      {"size", 1e3, false},
      {"size", "1000", false},
      {"size", kAbsent, false},
      {"sha256", "ABC", true},  // its form is judged when the file is verified
      {"sha256", 12, false},
      {"sha256", kAbsent, false},
      {"url", "/api/files/x", true},  // its prefix is judged by the download
      {"url", Json::array(), false},
      {"url", kAbsent, false},
      {"minAppVersion", "1.2.0", true},
      {"minAppVersion", nullptr, true},
      {"minAppVersion", kAbsent, true},
      {"minAppVersion", 1.2, false},
      {"extra", Json::object(), true},
  };
  for (const auto& c : cases) {
    auto decoded = decode_catalog_entry(entry_with(c.field, c.value));
    // EXPECT lets the remaining cases run after a mismatch, and the message names the field and
    // value at fault.
    EXPECT_EQ(decoded.ok(), c.decodes) << c.field << " = " << c.value.dump();
  }
}

TEST(CatalogEntry, ComesBackWithItsFiveFieldsOnly) {
  auto decoded = decode_catalog_entry(entry_with("extra", true));
  ASSERT_TRUE(decoded.ok());
  // The comparison is by numeric value, so the signed literal 3 equals the unsigned version that
  // was decoded. The added field must be gone, and the absent minAppVersion must appear as null.
  EXPECT_EQ(catalog_entry_json(decoded.value()),
            (Json{{"version", 3}, {"size", 1000}, {"sha256", kSha}, {"url", "/api/resources/voices/fr.json"},
                  {"minAppVersion", nullptr}}));
  auto with_min = decode_catalog_entry(entry_with("minAppVersion", "1.2.0"));
  EXPECT_EQ(catalog_entry_json(with_min.value())["minAppVersion"], "1.2.0");
  // The largest size must come back exactly; on a detour through a double it would lose its last
  // digits.
  EXPECT_EQ(catalog_entry_json(decode_catalog_entry(entry_with("size", 18446744073709551615u)).value())["size"],
            18446744073709551615u);
}

TEST(Catalog, DocumentIsDecodedWholeOrNotAtAll) {
  struct Case {
    const char* document;
    bool decodes;
    std::size_t entries;
  };
  // Unknown fields beside `resources` are ignored, and "Not A Key" is accepted because decoding
  // does not judge key names. In the fourth document the valid "a" does not save the catalogue
  // from the negative version of "b".
  const Case cases[] = {
      {R"({"resources":{}})", true, 0},
      {R"({"resources":{},"generated":"2024"})", true, 0},
      {R"({"resources":{"voices/fr.json":{"version":1,"size":2,"sha256":"x","url":"/api/resources/a"},
           "Not A Key":{"version":1,"size":2,"sha256":"x","url":"/api/resources/b"}}})", true, 2},
      {R"({"resources":{"a":{"version":1,"size":2,"sha256":"x","url":"/api/resources/a"},
           "b":{"version":-1,"size":2,"sha256":"x","url":"/api/resources/b"}}})", false, 0},
      {R"({"items":{}})", false, 0},
      {R"({"resources":[]})", false, 0},
      {R"({"resources":{"a":1}})", false, 0},
      {R"([])", false, 0},
  };
  for (const auto& c : cases) {
    // The documents are all well-formed JSON, so a refusal concerns their shape and not their
    // syntax.
    auto decoded = decode_catalog(Json::parse(c.document));
    EXPECT_EQ(decoded.ok(), c.decodes) << c.document;
    // A failed result has no catalogue to count, so `entries` is left unread for the refused
    // cases.
    if (decoded.ok()) {
      EXPECT_EQ(decoded.value().size(), c.entries) << c.document;
    }
  }
}

TEST(Catalog, SerialOfTheTrustedComment) {
  // Serial 0 and nullopt are different answers: the bare comment is a catalogue's with serial 0,
  // while the empty one is no catalogue's at all. The refused forms cover a missing number, a
  // second space, signs, a trailing space and dashes, none of which may be skipped over.
  const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
      {"kalemba catalogue", 0},
      {"kalemba catalogue 20261217153000", 20261217153000u},
      {"kalemba catalogue 0", 0},
      {"kalemba catalogue 18446744073709551615", 18446744073709551615u},
      {"kalemba catalogue 18446744073709551616", std::nullopt},  // beyond 64 bits
      {"kalemba catalogue ", std::nullopt},
      {"kalemba catalogue  1", std::nullopt},
      {"kalemba catalogue +1", std::nullopt},
      {"kalemba catalogue -1", std::nullopt},
      {"kalemba catalogue 1 ", std::nullopt},
      {"kalemba catalogue 2026-12-17", std::nullopt},
      {"kalemba catalogues", std::nullopt},
      {"kalemba 1.0.1 linux-x86_64", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [comment, serial] : cases) EXPECT_EQ(catalog_serial(comment), serial) << comment;
  // The writer must produce the form the reader accepts, with a single space before the number.
  EXPECT_EQ(catalog_comment(42), "kalemba catalogue 42");
}

TEST(CatalogFetch, AgainstARealServer) {
  // The server base URL is concatenated as is, so a path prefix selects how nginx answers.
  Nginx nginx(R"(
    location /down/ { return 503; }
    location /gone/ { return 404; }
  )");
  testing_support::Keys maker;
  // A catalogue and its signature, as the maker publishes them.
  auto publish = [&](const std::string& prefix, const std::string& body) {
    // A non-empty prefix needs its closing slash here, because it is joined directly to "api/...".
    // The fetches below pass the same prefix with a leading slash instead.
    nginx.put(prefix + "api/apps/kalemba/resources", body);
    nginx.put(prefix + "api/apps/kalemba/resources.minisig", maker.sign(body, kCatalogComment));
  };
  publish("", R"({"resources":{"voices/fr.json":{"version":2,"size":10,"sha256":"ab","url":"/api/resources/voices/fr.json","label":"Français"},
                "whisper/ggml-small.bin":{"version":1,"size":5,"sha256":"cd","url":"/api/resources/whisper/ggml-small.bin","minAppVersion":"1.0.0"}},
                "serverTime":12})");
  // This body and the next two are correctly signed, so their fetches get past verification and
  // fail in parsing or decoding.
  publish("broken/", R"({"resources":{"a":{"version":"2"}}})");
  publish("notjson/", "<html>maintenance</html>");
  publish("other/", R"({"files":{}})");
  HttpSettings http;
  const std::string key = maker.public_key_setting;

  auto catalog = fetch_catalog(nginx.url(), http, key);
  ASSERT_TRUE(catalog.ok()) << catalog.error();
  // The label and serverTime published above must not show up in what the page receives, and the
  // missing minAppVersion is filled in as null.
  EXPECT_EQ(catalog_json(catalog.value()),
            Json::parse(R"({"voices/fr.json":{"version":2,"size":10,"sha256":"ab","url":"/api/resources/voices/fr.json","minAppVersion":null},
                            "whisper/ggml-small.bin":{"version":1,"size":5,"sha256":"cd","url":"/api/resources/whisper/ggml-small.bin","minAppVersion":"1.0.0"}})"));
  // Two requests are expected, the body first and then its signature.
  const auto requests = nginx.requests(2);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], "/api/apps/kalemba/resources|-|200|Kalemba/1.0.0");
  EXPECT_EQ(requests[1], "/api/apps/kalemba/resources.minisig|-|200|Kalemba/1.0.0");

  // The status of the body ends the fetch at once: had the signature been reached, the message
  // would carry "catalogue signature: ".
  EXPECT_EQ(fetch_catalog(nginx.url() + "/down", http, key).error(), "network: HTTP 503");
  EXPECT_EQ(fetch_catalog(nginx.url() + "/gone", http, key).error(), "network: HTTP 404");
  for (const char* prefix : {"/broken", "/notjson", "/other"}) {
    auto failed = fetch_catalog(nginx.url() + prefix, http, key);
    ASSERT_FALSE(failed.ok()) << prefix;
    EXPECT_EQ(failed.error().rfind("network: ", 0), 0u) << prefix << ": " << failed.error();
  }
  auto unreachable = fetch_catalog("http://127.0.0.1:" + std::to_string(testing_support::free_port()), http, key);
  ASSERT_FALSE(unreachable.ok());
  // Compares the prefix alone, since the rest describes the connection failure in words this test
  // does not fix.
  EXPECT_EQ(unreachable.error().rfind("network: ", 0), 0u) << unreachable.error();
}

// Whatever the server holds, only a catalogue whose exact bytes the maker signed as the
// catalogue is decoded; anything else is answered as an unreachable server.
TEST(CatalogFetch, OnlyACatalogueSignedByTheMakerIsUsed) {
  Nginx nginx("");
  testing_support::Keys maker;
  testing_support::Keys other("other");
  const std::string body =
      R"({"resources":{"whisper/ggml-small.bin":{"version":9,"size":5,"sha256":"cd","url":"/api/resources/whisper/ggml-small.bin"}}})";
  const std::string signature = maker.sign(body, kCatalogComment);
  // Keeps the signature of the untouched body. The new digest has the same length, so the change
  // cannot be noticed by size.
  std::string tampered = body;
  tampered.replace(tampered.find("\"cd\""), 4, "\"ef\"");
  struct Case {
    const char* what;
    std::string body;
    std::optional<std::string> signature;  // none: no signature file at all
    const char* says;
  };
  // `says` is the beginning of the expected answer, so a case may leave the detail open. The
  // update package's signature is made with the right key over the right bytes, and its comment
  // alone gets it refused. The last one, at 100000 bytes, exceeds the fetch's limit of 4096 for a
  // signature.
  const Case cases[] = {
      {"no signature", body, std::nullopt, "network: catalogue signature: HTTP 404"},
      {"a digest changed after signing", tampered, signature, "network: catalogue signature: the data does not match"},
      {"signed with another key", body, other.sign(body, kCatalogComment), "network: catalogue signature: signed with another key"},
      {"an update package's signature", body, maker.sign(body, "kalemba 1.0.1 linux-x86_64"),
       "network: catalogue signature: signed as \"kalemba 1.0.1 linux-x86_64\""},
      {"not a signature", body, std::string("<html>not found</html>"), "network: catalogue signature: "},
      {"a signature larger than any signature", body, std::string(100000, 'A'), "network: catalogue signature: "},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A prefix per case keeps files apart: the first case needs a missing signature and must not
    // find one published by another.
    const std::string prefix = "case" + std::to_string(++n);
    nginx.put(prefix + "/api/apps/kalemba/resources", c.body);
    if (c.signature) nginx.put(prefix + "/api/apps/kalemba/resources.minisig", *c.signature);
    auto got = fetch_catalog(nginx.url() + "/" + prefix, HttpSettings{}, maker.public_key_setting);
    ASSERT_FALSE(got.ok()) << c.what;
    // rfind with position 0 can match at the start only, which makes this a test for a prefix.
    EXPECT_EQ(got.error().rfind(c.says, 0), 0u) << c.what << ": " << got.error();
  }

  // The same body with its own signature is accepted, which shows that the refusals above came
  // from what was altered and not from the document.
  nginx.put("api/apps/kalemba/resources", body);
  nginx.put("api/apps/kalemba/resources.minisig", signature);
  auto good = fetch_catalog(nginx.url(), HttpSettings{}, maker.public_key_setting);
  ASSERT_TRUE(good.ok()) << good.error();
  EXPECT_EQ(good.value().at("whisper/ggml-small.bin").version, 9u);
  // A build whose key setting is empty or broken trusts nothing.
  EXPECT_EQ(fetch_catalog(nginx.url(), HttpSettings{}, "").error().rfind("network: catalogue signature: ", 0), 0u);
}

// The body is refused past 4 MiB before its signature is even looked at.
TEST(CatalogFetch, AnswerLargerThan4MiBIsRefused) {
  Nginx nginx("");
  std::string body = R"({"resources":{}})";
  // Pads the body to exactly 5 MiB. Spaces after a JSON document are allowed, so length is the
  // sole reason to refuse it.
  body.append(5 * 1024 * 1024 - body.size(), ' ');  // a valid document, only too long
  nginx.put("api/apps/kalemba/resources", body);
  // Neither a signature nor a key is supplied, so a fetch that got as far as verification would
  // answer with a signature error instead of the one expected below.
  auto catalog = fetch_catalog(nginx.url(), HttpSettings{}, "");
  ASSERT_FALSE(catalog.ok());
  EXPECT_EQ(catalog.error(), "network: the answer is larger than 4 MiB");
}

}  // namespace
}  // namespace kalemba
