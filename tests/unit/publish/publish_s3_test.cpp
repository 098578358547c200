// The S3 store's pure pieces: MD5 and base64 for Content-MD5, the signed
// query's form, the XML it reads, listings page by page, the store's address
// and settings, and the upload command's options.

#include <gtest/gtest.h>

#include <map>

#include "base/sha256.hpp"
#include "tools/publish/options.hpp"
#include "tools/publish/rules/md5.hpp"
#include "tools/publish/stores/s3_client.hpp"
#include "tools/publish/stores/s3_config.hpp"
#include "tools/publish/stores/s3_store.hpp"

namespace orlix::publish {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(PublishS3, Md5MatchesTheRfcVectorsWholeAndInPieces) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"}};
    for (const auto& [input, expected] : vectors) {
        EXPECT_EQ(to_hex(md5_of(input)), expected) << input;
        // Pieces that straddle the 64-byte blocks.
        Md5 md5;
        for (std::size_t at = 0; at < input.size(); at += 7) md5.update(std::string_view(input).substr(at, 7));
        EXPECT_EQ(to_hex(md5.finish()), expected) << input;
    }
    const std::string long_input(1000, 'x');
    Md5 pieces;
    pieces.update(std::string_view(long_input).substr(0, 63));
    pieces.update(std::string_view(long_input).substr(63));
    EXPECT_EQ(pieces.finish(), md5_of(long_input));
}

TEST(PublishS3, Base64AsContentMd5CarriesIt) {
    for (const auto& [input, expected] : std::map<std::string, std::string>{
             {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe\xfd", "//79"}}) {
        EXPECT_EQ(base64_of(bytes_of(input)), expected) << input;
    }
    EXPECT_EQ(base64_of(md5_of("")), "1B2M2Y8AsgTpgAmY7PhCfg==");
}

TEST(PublishS3, QueryIsSortedAndEncodedAsSignedAndXmlIsRead) {
    EXPECT_EQ(s3_query({{"uploads", ""}}), "uploads=");
    EXPECT_EQ(s3_query({{"uploadId", "2~a/b+c d"}, {"partNumber", "3"}}), "partNumber=3&uploadId=2~a%2Fb%2Bc%20d");
    EXPECT_EQ(s3_query({{"uploads", ""}, {"prefix", "live/windows/1 0.zip"}}), "prefix=live%2Fwindows%2F1%200.zip&uploads=");
    EXPECT_EQ(s3_encoded("windows/1.0 é.zip", true), "windows/1.0%20%C3%A9.zip");

    const std::string listing =
        "<ListMultipartUploadsResult><Upload><Key>a/b</Key><UploadId>1</UploadId></Upload>"
        "<Upload><Key>a/b&amp;c</Key><UploadId>2</UploadId></Upload></ListMultipartUploadsResult>";
    const auto uploads = xml_elements(listing, "Upload");
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(xml_values(uploads[1], "Key"), std::vector<std::string>{"a/b&c"});
    EXPECT_EQ(xml_values(listing, "UploadId"), (std::vector<std::string>{"1", "2"}));
    EXPECT_TRUE(xml_values(listing, "ETag").empty());
    EXPECT_EQ(xml_values("<ETag>&quot;abc&quot;</ETag>", "ETag"), std::vector<std::string>{"\"abc\""});
}

// A ListObjectsV2 page as servers write it, around `contents`.
std::string list_page(const std::string& contents, const std::string& tail, const std::string& encoding = "url") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">"
           "<Name>games</Name><Prefix>live%2F</Prefix><MaxKeys>1000</MaxKeys>" +
           (encoding.empty() ? std::string() : "<EncodingType>" + encoding + "</EncodingType>") + tail + contents +
           "</ListBucketResult>";
}

std::string contents_of(const std::vector<std::string>& keys) {
    std::string xml;
    for (const auto& key : keys) {
        xml += "<Contents><Key>" + key + "</Key><LastModified>2026-12-17T13:47:15.000Z</LastModified>"
               "<ETag>&quot;0cc175b9c0f1b6a831c399e269772661&quot;</ETag><Size>1</Size><StorageClass>STANDARD</StorageClass></Contents>";
    }
    return xml;
}

const std::string last_page_tail = "<IsTruncated>false</IsTruncated>";

TEST(PublishS3, ListPagesGiveWholeKeysPlainOrUrlEncoded) {
    struct Case {
        const char* name;
        std::string xml;
        std::vector<std::string> keys;
        std::optional<std::string> next_token;
    };
    const Case cases[] = {
        {"an empty folder", list_page("", "<KeyCount>0</KeyCount>" + last_page_tail), {}, std::nullopt},
        {"url-encoded: a space as + or %20, a + as %2B, UTF-8 and % itself",
         list_page(contents_of({"live/windows/old+1%2B1.zip", "live/files/a%20b.txt", "live/%C3%A9t%C3%A9/100%25.txt"}),
                   last_page_tail),
         {"live/windows/old 1+1.zip", "live/files/a b.txt", "live/été/100%.txt"},
         std::nullopt},
        {"a server that ignored encoding-type: keys as they are, XML entities decoded",
         list_page(contents_of({"live/windows/old 1+1.zip", "live/files/a&amp;b%20.txt"}), last_page_tail, ""),
         {"live/windows/old 1+1.zip", "live/files/a&b%20.txt"},
         std::nullopt},
        {"a truncated page and its token (opaque, never url-decoded)",
         list_page(contents_of({"live/a", "live/b"}),
                   "<IsTruncated>true</IsTruncated><NextContinuationToken>1+Ab/c%3D=</NextContinuationToken>"),
         {"live/a", "live/b"},
         "1+Ab/c%3D="},
        {"the last page's token, if any, is not followed",
         list_page(contents_of({"live/c"}), last_page_tail + "<NextContinuationToken>x</NextContinuationToken>"),
         {"live/c"},
         std::nullopt},
        {"common prefixes are no keys",
         list_page(contents_of({"live/a"}) + "<CommonPrefixes><Prefix>live/channels/</Prefix></CommonPrefixes>", last_page_tail),
         {"live/a"},
         std::nullopt},
    };
    for (const Case& c : cases) {
        auto page = parse_list_page(c.xml);
        ASSERT_TRUE(page.ok()) << c.name << ": " << page.error();
        EXPECT_EQ(page->keys, c.keys) << c.name;
        EXPECT_EQ(page->next_token, c.next_token) << c.name;
    }
}

TEST(PublishS3, ListPagesThatCannotBeFollowedAreRefused) {
    const std::pair<std::string, std::string> cases[] = {
        {list_page(contents_of({"live/a"}), "<IsTruncated>true</IsTruncated>"), "names no NextContinuationToken"},
        {list_page(contents_of({"live/a"}), "<IsTruncated>true</IsTruncated><NextContinuationToken></NextContinuationToken>"),
         "names no NextContinuationToken"},
        {list_page(contents_of({"live/a%2"}), last_page_tail), "the key \"live/a%2\" is not url-encoded properly"},
        {list_page(contents_of({"live/a%G0b"}), last_page_tail), "is not url-encoded properly"},
        {"<html><body>Welcome</body></html>", "no ListObjectsV2 page"},
        {"", "no ListObjectsV2 page"},
    };
    for (const auto& [xml, text] : cases) {
        auto page = parse_list_page(xml);
        ASSERT_FALSE(page.ok()) << xml;
        EXPECT_NE(page.error().find(text), std::string::npos) << page.error();
    }
}

TEST(PublishS3, EveryPageOfAListingIsFollowedByItsToken) {
    const std::string address = "s3://games/live/";
    // Pages by the token that asks for them ("" for the first).
    const auto pages_of = [](std::map<std::string, std::string> pages, std::vector<std::string>& asked) {
        return [pages = std::move(pages), &asked](const std::optional<std::string>& token) -> Result<std::string> {
            asked.push_back(token.value_or(""));
            const auto it = pages.find(token.value_or(""));
            if (it == pages.end()) return fail("asked for a page nobody named");
            return it->second;
        };
    };
    const auto truncated = [](const std::string& token) {
        return "<IsTruncated>true</IsTruncated><NextContinuationToken>" + token + "</NextContinuationToken>";
    };

    std::vector<std::string> asked;
    auto keys = list_every_key(pages_of({{"", list_page(contents_of({"live/a", "live/b"}), truncated("t1"))},
                                         {"t1", list_page(contents_of({"live/c+d"}), truncated("t2"))},
                                         {"t2", list_page("", last_page_tail)}},
                                        asked),
                               address);
    ASSERT_TRUE(keys.ok()) << keys.error();
    EXPECT_EQ(*keys, (std::vector<std::string>{"live/a", "live/b", "live/c d"}));
    EXPECT_EQ(asked, (std::vector<std::string>{"", "t1", "t2"}));

    asked.clear();
    auto empty = list_every_key(pages_of({{"", list_page("", last_page_tail)}}, asked), address);
    ASSERT_TRUE(empty.ok()) << empty.error();
    EXPECT_TRUE(empty->empty());

    // A server handing out a token again would have the listing go round forever.
    asked.clear();
    auto circling = list_every_key(pages_of({{"", list_page(contents_of({"live/a"}), truncated("t1"))},
                                             {"t1", list_page(contents_of({"live/b"}), truncated("t2"))},
                                             {"t2", list_page(contents_of({"live/c"}), truncated("t1"))}},
                                            asked),
                                   address);
    ASSERT_FALSE(circling.ok());
    EXPECT_EQ(circling.error(), "The listing of s3://games/live/ cannot be read: a page names the token of an earlier page again.");
    EXPECT_EQ(asked.size(), 3u);

    // A server that never stops handing out new tokens, or keys, is stopped.
    const std::string too_long = "The listing of s3://games/live/ cannot be read: it goes on past 10000 pages or 1000000 keys.";
    std::size_t pages = 0;
    auto endless = list_every_key(
        [&](const std::optional<std::string>&) -> Result<std::string> {
            ++pages;
            return list_page(contents_of({"live/a"}), truncated("t" + std::to_string(pages)));
        },
        address);
    ASSERT_FALSE(endless.ok());
    EXPECT_EQ(endless.error(), too_long);
    EXPECT_EQ(pages, max_list_pages);
    std::string thousand;
    for (int i = 0; i < 1000; ++i) thousand += "<Contents><Key>k</Key></Contents>";
    pages = 0;
    auto crowded = list_every_key(
        [&](const std::optional<std::string>&) -> Result<std::string> {
            ++pages;
            const bool last = pages == 1001;
            return list_page(thousand, last ? last_page_tail : truncated("t" + std::to_string(pages)));
        },
        address);
    ASSERT_FALSE(crowded.ok());
    EXPECT_EQ(crowded.error(), too_long);
    EXPECT_EQ(pages, 1001u);
    // Right at the bounds a listing is still read.
    pages = 0;
    auto full = list_every_key(
        [&](const std::optional<std::string>&) -> Result<std::string> {
            ++pages;
            return list_page(thousand, pages == 1000 ? last_page_tail : truncated("t" + std::to_string(pages)));
        },
        address);
    ASSERT_TRUE(full.ok()) << full.error();
    EXPECT_EQ(full->size(), max_list_keys);

    asked.clear();
    auto broken = list_every_key(pages_of({{"", list_page(contents_of({"live/a"}), "<IsTruncated>true</IsTruncated>")}}, asked),
                                 address);
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error(), "The listing of s3://games/live/ cannot be read: a truncated page names no NextContinuationToken.");

    // The fetch's own failure (the store's answer, the transport) as it is.
    asked.clear();
    auto cut = list_every_key(pages_of({{"", list_page(contents_of({"live/a"}), truncated("t1"))}}, asked), address);
    ASSERT_FALSE(cut.ok());
    EXPECT_EQ(cut.error(), "asked for a page nobody named");
}

TEST(PublishS3, StoreNamesAreTheKeysBelowItsPrefixWithoutBookkeeping) {
    const std::vector<std::string> keys = {
        "live/windows/1.0.0.base.zip", "live/version-history.json", "live/channels/beta/version-history.json",
        "live/.revisions/version-history.json/2", "live/.uploads/0123abcd", "live/files/", "live/", "livex/windows/2.zip",
        "other/windows/3.zip", "live/publish.lock", "live/windows/old 1+1.zip"};
    EXPECT_EQ(S3Store::store_names(keys, "live"),
              (std::vector<std::string>{"channels/beta/version-history.json", "publish.lock", "version-history.json",
                                        "windows/1.0.0.base.zip", "windows/old 1+1.zip"}));
    EXPECT_EQ(S3Store::store_names({"a/b", ".revisions/x/1", "c", "d/"}, ""), (std::vector<std::string>{"a/b", "c"}));
    EXPECT_TRUE(S3Store::store_names({}, "live").empty());
}

struct Environment {
    std::map<std::string, std::string> values;
    EnvironmentLookup lookup() const {
        return [this](const char* name) -> std::optional<std::string> {
            const auto it = values.find(name);
            if (it == values.end()) return std::nullopt;
            return it->second;
        };
    }
};

const std::map<std::string, std::string> keys = {{"ORLIX_S3_ENDPOINT", "https://objects.example:8443/"},
                                                 {"ORLIX_S3_ACCESS_KEY_ID", "AK"},
                                                 {"ORLIX_S3_SECRET_ACCESS_KEY", "SK"}};

TEST(PublishS3, AddressAndSettingsFromTheEnvironmentOrAProfile) {
    Environment env{keys};
    auto config = parse_s3_config("s3://games/studio/live/", env.lookup(), std::nullopt);
    ASSERT_TRUE(config.ok()) << config.error();
    EXPECT_EQ(config->bucket, "games");
    EXPECT_EQ(config->prefix, "studio/live");
    EXPECT_EQ(config->endpoint, "https://objects.example:8443");
    EXPECT_EQ(config->region, "us-east-1");
    EXPECT_EQ(config->part_size, 64u << 20);
    EXPECT_EQ(s3_address(*config), "s3://games/studio/live");
    EXPECT_EQ(S3Client(*config, {}).address_of("version-history.json"), "s3://games/studio/live/version-history.json");

    auto bare = parse_s3_config("s3://games", env.lookup(), std::nullopt);
    ASSERT_TRUE(bare.ok()) << bare.error();
    EXPECT_EQ(bare->prefix, "");
    EXPECT_EQ(S3Client(*bare, {}).key_of("publish.lock"), "publish.lock");

    // A profile fills in; a variable wins over it.
    Environment partial{{{"ORLIX_S3_SECRET_ACCESS_KEY", "from-env"}}};
    auto profiled = parse_s3_config("s3://games/p", partial.lookup(),
                                    "# the studio's store\nendpoint = http://127.0.0.1:7480\n\nregion=eu-west-3\n"
                                    "access_key_id = AK2\r\nsecret_access_key = from-profile\npart_size = 65536\n");
    ASSERT_TRUE(profiled.ok()) << profiled.error();
    EXPECT_EQ(profiled->endpoint, "http://127.0.0.1:7480");
    EXPECT_EQ(profiled->region, "eu-west-3");
    EXPECT_EQ(profiled->access_key, "AK2");
    EXPECT_EQ(profiled->secret_key, "from-env");
    EXPECT_EQ(profiled->part_size, 65536u);
}

TEST(PublishS3, SettingsThatCannotWorkAreRefusedWithWhatIsWrong) {
    struct Case {
        const char* name;
        std::string location;
        std::map<std::string, std::string> changes;  // "" removes the variable
        std::optional<std::string> profile;
        std::string text;  // part of the failure
    };
    const Case cases[] = {
        {"no bucket", "s3://", {}, std::nullopt, "names no bucket"},
        {"an upper-case bucket", "s3://Games/x", {}, std::nullopt, "names no bucket"},
        {"an empty path component", "s3://games/a//b", {}, std::nullopt, "empty path component"},
        {"no endpoint", "s3://games", {{"ORLIX_S3_ENDPOINT", ""}}, std::nullopt, "needs ORLIX_S3_ENDPOINT"},
        {"no access key", "s3://games", {{"ORLIX_S3_ACCESS_KEY_ID", ""}}, std::nullopt, "needs ORLIX_S3_ACCESS_KEY_ID"},
        {"no secret key", "s3://games", {{"ORLIX_S3_SECRET_ACCESS_KEY", ""}}, std::nullopt, "needs ORLIX_S3_SECRET_ACCESS_KEY"},
        {"plain http to another host", "s3://games", {{"ORLIX_S3_ENDPOINT", "http://objects.example"}}, std::nullopt,
         "not an https:// address"},
        {"plain http to a look-alike of localhost", "s3://games", {{"ORLIX_S3_ENDPOINT", "http://localhost.example"}},
         std::nullopt, "not an https:// address"},
        {"a \".\" in the prefix", "s3://games/live/./x", {}, std::nullopt, "holds a \".\" or \"..\" path component"},
        {"a \"..\" in the prefix", "s3://games/live/../other", {}, std::nullopt, "holds a \".\" or \"..\" path component"},
        {"a part size too small", "s3://games", {{"ORLIX_S3_PART_SIZE", "1000"}}, std::nullopt, "65536 or more"},
        {"a part size that is no number", "s3://games", {{"ORLIX_S3_PART_SIZE", "64M"}}, std::nullopt, "65536 or more"},
        {"a region with a colon", "s3://games", {{"ORLIX_S3_REGION", "a:b"}}, std::nullopt, "holds a \":\""},
        {"a profile line it does not know", "s3://games", {}, std::string("endpoint = https://x\nsecret = y\n"), "at line 2"},
        {"a profile line without a value", "s3://games", {}, std::string("region\n"), "at line 1"},
    };
    for (const Case& c : cases) {
        Environment env{keys};
        for (const auto& [name, value] : c.changes) {
            if (value.empty()) env.values.erase(name);
            else env.values[name] = value;
        }
        auto config = parse_s3_config(c.location, env.lookup(), c.profile);
        ASSERT_FALSE(config.ok()) << c.name;
        EXPECT_NE(config.error().find(c.text), std::string::npos) << c.name << ": " << config.error();
    }
}

TEST(PublishS3, PlainHttpOnlyToThisMachineByTheHostItselfAndNoUserInfo) {
    struct Case {
        const char* endpoint;
        const char* taken_as;  // nullptr: refused
        const char* text = "";
    };
    const char* const not_https = "is not an https:// address (plain http:// is taken for this machine only).";
    const char* const user_info = "The S3 endpoint holds a user name or password before its host; give the keys in "
                                  "ORLIX_S3_ACCESS_KEY_ID and ORLIX_S3_SECRET_ACCESS_KEY instead.";
    const Case cases[] = {
        {"http://127.0.0.1:7480", "http://127.0.0.1:7480"},
        {"http://localhost:9000/", "http://localhost:9000"},
        {"http://LocalHost", "http://LocalHost"},
        {"http://[::1]:7480", "http://[::1]:7480"},
        {"HTTP://127.0.0.1:7480", "http://127.0.0.1:7480"},
        {"https://objects.example:8443/s3/", "https://objects.example:8443/s3"},
        {"http://localhost:1@other-host:9000", nullptr, user_info},
        {"http://127.0.0.1@other-host", nullptr, user_info},
        {"http://user:secret@127.0.0.1:7480", nullptr, user_info},
        {"https://user@objects.example", nullptr, user_info},
        {"http://other-host:9000", nullptr, not_https},
        {"http://127.0.0.1.example", nullptr, not_https},
        {"http://localhost.:9000", nullptr, not_https},
        {"http://[::2]", nullptr, not_https},
        {"ftp://127.0.0.1", nullptr, not_https},
        {"objects.example", nullptr, not_https},
        {"http://127.0.0.1:7480?x=1", nullptr, "holds a query or a fragment"},
        {"http://127.0.0.1#@other-host", nullptr, "holds a query or a fragment"},
    };
    for (const Case& c : cases) {
        Environment env{keys};
        env.values["ORLIX_S3_ENDPOINT"] = c.endpoint;
        auto config = parse_s3_config("s3://games/live", env.lookup(), std::nullopt);
        if (c.taken_as) {
            EXPECT_TRUE(config.ok()) << c.endpoint << ": " << config.error();
            if (config.ok()) EXPECT_EQ(config->endpoint, c.taken_as) << c.endpoint;
            continue;
        }
        if (config.ok()) {
            ADD_FAILURE() << c.endpoint << " taken as " << config->endpoint;
            continue;
        }
        EXPECT_NE(config.error().find(c.text), std::string::npos) << c.endpoint << ": " << config.error();
        EXPECT_EQ(config.error().find("secret"), std::string::npos) << "a password is never echoed: " << config.error();
    }
}

TEST(PublishS3, UploadOptions) {
    Environment env;
    auto upload = parse_options({"upload", "--store", "s3://games/launcher", "a.exe", "--prefix", "packages", "a.exe.minisig",
                                 "--last", "update.json", "--json"},
                                env.lookup());
    ASSERT_TRUE(upload.ok()) << upload.error();
    EXPECT_EQ(upload->command, Command::Upload);
    EXPECT_EQ(upload->files, (std::vector<std::filesystem::path>{"a.exe", "a.exe.minisig"}));
    EXPECT_EQ(upload->last, "update.json");
    EXPECT_EQ(upload->prefix, "packages/");
    EXPECT_TRUE(upload->json);

    auto push = parse_options({"push", "--store", "s3://games/live", "--build", "b", "--version", "1"}, env.lookup());
    ASSERT_TRUE(push.ok()) << push.error();
    EXPECT_EQ(push->store, "s3://games/live");

    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{"upload", "--store", "s", "a"},  // no --last
          {"upload", "--store", "s", "a", "--last", "u", "--version", "1"},
          {"upload", "--store", "https://x", "a", "--last", "u"},
          {"push", "--store", "s", "--build", "b", "--version", "1", "--last", "u"},
          {"push", "--store", "s", "--build", "b", "--version", "1", "stray"},
          {"verify", "--store", "s", "--install-dir", "d", "--prefix", "p"},
          {"upload", "--store", "s", "a", "--last", "u", "--prefix", "../outside/"},
          {"upload", "--store", "s", "a", "--last", "u", "--prefix", "packages/../../"},
          {"upload", "--store", "s", "a", "--last", "u", "--prefix", "/abs"},
          {"upload", "--store", "s", "a", "--last", "u", "--prefix", "a//b"},
          {"upload", "--store", "s", "a", "--last", "u", "--prefix", "./"},
          {"upload", "--store", "s", "a", "--last", "u", "--prefix", "a\\..\\b"}}) {
        EXPECT_FALSE(parse_options(wrong, env.lookup()).ok()) << wrong[0] << " " << wrong.back();
    }
}

}  // namespace
}  // namespace orlix::publish
