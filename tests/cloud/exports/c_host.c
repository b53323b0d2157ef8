/* A plain C host of the cloud library: what the program does at the boundary,
 * without any C++ in between. Exits 0 when every check holds. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "cloud/canvas.h"
#include "cloud/cloud.h"

/* Counts failed checks instead of stopping at the first one, so every section runs and reports;
   main turns any non-zero count into exit status 1. */
static int failures = 0;

/* Prints file, line and the condition's own source text to stderr, then counts the failure and
   carries on. The do/while(0) wrapper makes the macro a single statement, so it can sit under an
   if without braces. The condition is evaluated exactly once, so checks that call functions with
   side effects run those calls once. */
#define CHECK(cond)                                              \
  do {                                                           \
    if (!(cond)) {                                               \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                \
    }                                                            \
  } while (0)

/* The sections run top to bottom. They share only the failure count and a few reused outputs: code
   and errors carry over from the sign-in checks into the client checks. The log-level check
   expects the untouched default, so nothing before it may set the level. The log folder is set
   just for the guarded sign-in calls and reset before the file is read. */
int main(void) {
  /* Texts: heap copies in both directions. */
  char* copy = Host_NStr_Dup("Flugplatz \xC3\xA9");
  /* The comparison is byte for byte, so the copy must keep the two-byte UTF-8 sequence unchanged. */
  CHECK(copy != NULL && strcmp(copy, "Flugplatz \xC3\xA9") == 0);
  Host_NStr_Free(copy);
  /* Freeing NULL has to be a no-op; this line only proves it does not crash. */
  Host_NStr_Free(NULL);
  /* A null input still yields a heap string, an empty one, so the result is not NULL and must be
     freed like any other. */
  char* empty = Host_NStr_Dup(NULL);
  CHECK(empty != NULL && empty[0] == 0);
  Host_NStr_Free(empty);

  /* Counted objects: created with 1, AddRef/Release return the new count,
   * the release to 0 destroys (the sanitizer sees any leak or double free). */
  HostObj list = Host_new_CStringList();
  CHECK(list != NULL);
  /* The count was 1 from creation, so the new count is 2. */
  CHECK(Host_CNBase_AddRef(list) == 2);
  /* Add returns the index the item landed at: 0 for the first, 1 for the second. */
  CHECK(Host_CStringList_Add(list, "a") == 0);
  CHECK(Host_CStringList_Add(list, "b,c") == 1);
  char* combined = Host_CStringList_Combine(list);
  /* Items are joined with commas, and only the item holding a comma is quoted: "a" and "b,c" give
     a,"b,c". */
  CHECK(strcmp(combined, "a,\"b,c\"") == 0);
  Host_NStr_Free(combined);
  /* Upcast hands back the same pointer, so the list handle can be passed wherever the base type is
     expected. */
  CHECK(Host_CStringList_Upcast(list) == list);
  /* The two releases balance the create and the AddRef. The one returning 0 destroys the list, and
     the handle must not be touched afterwards. */
  CHECK(Host_CNBase_Release(list) == 1);
  CHECK(Host_CNBase_Release(list) == 0);

  /* Handing an object to a second owner and back. */
  HostObj map = Host_new_CHashList();
  /* The key is stored as "Key"; the lookup below uses "KEY". */
  Host_CHashList_Add(map, "Key", "1");
  HostObj second = map;
  Host_CNBase_AddRef(second);
  Host_delete_CHashList(map); /* release, not delete: the second owner keeps it */
  /* The upper-case lookup finds the mixed-case key, so key matching ignores case. The value comes
     back as a heap copy and is freed right after. */
  char* value = Host_CHashList_GetValue__SWIG_0(second, "KEY");
  CHECK(strcmp(value, "1") == 0);
  Host_NStr_Free(value);
  /* This drops the last reference, the one added for the second owner, and destroys the map. */
  Host_delete_CHashList(second);

  /* Plain values and borrowed members. */
  HostObj rect = Host_new_CLoLaRect();
  /* The returned handle equals the rect's own address. It is borrowed storage inside the rect and
     is never deleted on its own. */
  HostObj lt = Host_CLoLaRect_lt_get(rect);
  CHECK(lt == rect);
  /* This writes through the borrowed handle, so the value lands inside rect. */
  Host_CLoLaPoint_lo_set(lt, 0.25);
  HostObj pt = Host_new_CLoLaPoint();
  Host_CLoLaPoint_la_set(pt, -0.5);
  /* pt stays owned by this code and is deleted separately at the end; the rect does not take it
     over. */
  Host_CLoLaRect_rb_set(rect, pt);
  /* The rect handle is read as a point here. That works because the borrowed member sits at the
     rect's address, as the check above showed. */
  CHECK(Host_CLoLaPoint_lo_get(rect) == 0.25);
  CHECK(Host_CLoLaPoint_la_get(Host_CLoLaRect_rb_get(rect)) == -0.5);
  Host_delete_CLoLaPoint(pt);
  Host_delete_CLoLaRect(rect);
  /* Deleting NULL must be accepted quietly. */
  Host_delete_CLoLaRect(NULL);

  /* A flight's metadata: the inherited date through either class's accessors. */
  {
    HostObj record = Host_new_CJFlight();
    /* meta is borrowed from record, so it is not deleted here and is not used after record goes. */
    HostObj meta = Host_CJFlight_GetMetaFlight(record);
    Host_CJMetaFlight_UpdatedAt_set(meta, 45000.5);
    /* The value written through the flight-metadata accessor is read back through the base
       metadata accessor of the same record, so both reach one field. */
    CHECK(Host_CJMetadata_UpdatedAt_get(Host_CJFlight_GetMetadata(record)) == 45000.5);
    CHECK(Host_CJMetaFlight_UpdatedAt_get(meta) == 45000.5);
    Host_delete_CJFlight(record);
  }

  /* Process-wide log level. */
  CHECK(Host_CAppLog_GetLevel() == 2);
  /* SetLevel returns the level now in force. */
  CHECK(Host_CAppLog_SetLevel(3) == 3);
  CHECK(Host_CAppLog_GetLevel() == 3);

  /* Geodata: a one-item .qzb file made here turns into OpenAir text; a
   * stream that is not one leaves the output as it was. */
  {
    /* The size adds up exactly: 210 bytes come before the item, the item is 43 bytes, and the 23
       point and name bytes copied at offset 253 end at byte 276. */
    unsigned char qzb[210 + 43 + 4 * 5 + 3];
    /* Zeroing first leaves every field not written below at zero. */
    memset(qzb, 0, sizeof qzb);
    memcpy(qzb, "\xC2QZB", 4);
    qzb[132] = 1;
    const int32_t header[][2] = {{154, 43}, {158, 5}, {162, 1}, {198, 210}, {202, 253}};
    /* Each int32 is copied into the buffer in the machine's own byte order at its offset. */
    for (size_t i = 0; i < sizeof header / sizeof header[0]; ++i) memcpy(qzb + header[i][0], &header[i][1], 4);
    const float unit = 5.3264847e-7f, lon = 0.14f, lat = 0.82f;
    memcpy(qzb + 194, &unit, 4);
    memcpy(qzb + 210, &lon, 4);      /* longitude origin */
    memcpy(qzb + 210 + 12, &lat, 4); /* latitude origin */
    qzb[210 + 16] = 0x01;            /* CTR, no letter */
    qzb[210 + 17] = 0x11;            /* both limits above ground */
    const int16_t upper = 1000;
    memcpy(qzb + 210 + 20, &upper, 2);
    const unsigned char points[] = {0x01, 0, 0, 0, 0, 0x01, 0xE8, 0x03, 0, 0, 0x01, 0, 0, 0xE8, 0x03,
                                    0x43, 0, 0, 0, 0, 'A', 'B', 'C'};
    /* The point and name bytes follow directly after the 43-byte item, filling the buffer to its
       end. */
    memcpy(qzb + 253, points, sizeof points);

    HostObj in = Host_new_CStreamMemory();
    /* The stack buffer becomes the stream's content, with its full size as the length. */
    Host_CStreamBase_SetContentPtr(in, qzb, (int32_t)sizeof qzb);
    HostObj out = Host_new_CStreamMemory();
    /* The converter is called with no object, so it needs no instance; 1 reports a completed
       conversion. */
    CHECK(Host_CCompRPost_ConvertQzbToOpenAir(NULL, in, out) == 1);
    int32_t size = 0;
    /* Returns the content pointer and writes its length into size. The text is compared by length
       with strncmp, not treated as a terminated string. */
    const char* text = (const char*)Host_CStreamBase_GetContentPtr(out, &size);
    /* Lines end in CR LF. Only the text up to "DP " is compared; the coordinates after it are not
       checked. */
    const char* head = "AC D\r\nAY CTR\r\nAN ABC\r\nAH 3281ft AGL\r\nAL GND\r\nDP ";
    /* size must exceed the prefix length before strncmp reads that many bytes. */
    CHECK(text != NULL && size > (int32_t)strlen(head) && strncmp(text, head, strlen(head)) == 0);

    /* With the signature broken, the same bytes are no longer taken as this format. */
    qzb[0] = 'X';
    HostObj notQzb = Host_new_CStreamMemory();
    Host_CStreamBase_SetContentPtr(notQzb, qzb, (int32_t)sizeof qzb);
    HostObj kept = Host_new_CStreamMemory();
    Host_CStreamBase_SetContentPtr(kept, "kept", 4);
    /* A stream that is not recognised returns 0, and the output keeps its earlier four bytes, as
       the next check shows. */
    CHECK(Host_CCompRPost_ConvertQzbToOpenAir(NULL, notQzb, kept) == 0);
    CHECK(Host_CStreamBase_GetContentPtr(kept, &size) != NULL && size == 4);
    Host_delete_CStreamMemory(kept);
    Host_delete_CStreamMemory(notQzb);
    Host_delete_CStreamMemory(out);
    Host_delete_CStreamMemory(in);
  }

  /* Magnetic declination (radians, east positive) of WMM2015 at 2015-01-01. */
  HostObj magVar = Host_new_CMagVar();
  /* Latitude and longitude go in as radians: 120 degrees times pi over 180. The result is compared
     in radians as well. */
  const double decl = Host_CMagVar_Declination(magVar, 0.0, 120.0 * 3.14159265358979 / 180.0, 0.0, 42005.0);
  /* Accepts a window between 0.56 and 0.58 degrees, converted to radians the same way. */
  CHECK(decl > 0.56 * 3.14159265358979 / 180.0 && decl < 0.58 * 3.14159265358979 / 180.0);
  /* Clear is called before delete; the object is not used in between. */
  Host_CMagVar_Clear(magVar);
  Host_delete_CMagVar(magVar);
  /* Cloud account client: its version, the stream hash, the guarded sign-in,
   * and operations that need no service (nothing to sign in with). */
  char* version = Host_CCloud_GetVersionInfo();
  /* The version text is a heap copy and is freed right after. */
  CHECK(strcmp(version, "10.76") == 0);
  Host_NStr_Free(version);
  HostObj strm = Host_new_CStreamMemory();
  char* hash = Host_NStr_Dup("old");
  CHECK(Host_CCloud_GetStreamHash(strm, &hash) == 1);
  /* The expected text for empty content. */
  CHECK(strcmp(hash, "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU") == 0);
  /* Changing the content to "abc" must change the hash of the same stream object. */
  Host_CStreamBase_SetContentPtr(strm, "abc", 3);
  CHECK(Host_CCloud_GetStreamHash(strm, &hash) == 1);
  CHECK(strcmp(hash, "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0") == 0);
  Host_NStr_Free(hash);

  /* The guarded sign-in refuses a null or low client with one orphan.log
   * line per call, and its error text still comes back as a new copy. */
  char logDir[] = "/tmp/volantis-c-host-XXXXXX";
  CHECK(mkdtemp(logDir) != NULL);
  char logFolder[sizeof logDir + 1];
  snprintf(logFolder, sizeof logFolder, "%s/", logDir);
  Host_CAppLog_SetLogFolder(logFolder);
  /* errors, code and serial start as sentinels, so the refused calls can be shown to leave them
     alone. */
  char* errors = Host_NStr_Dup("before");
  int32_t code = 77;
  int64_t serial = 5;
  /* A null client is refused with 0 and writes one line to the log folder. */
  CHECK(Host_CCloud_Login(NULL, "u", "p", &serial, &code, &errors) == 0);
  CHECK(strcmp(errors, "before") == 0); /* replaced by a copy of the text that came in */
  /* A non-null but low address is refused the same way and writes a second line. */
  CHECK(Host_CCloud_Login((HostObj)0x1234, "u", "p", &serial, &code, &errors) == 0);
  CHECK(strcmp(errors, "before") == 0);
  CHECK(code == 77 && serial == 5);
  /* An empty folder stops logging into the temporary folder before its file is read and removed. */
  Host_CAppLog_SetLogFolder("");
  {
    /* 16 extra bytes hold "orphan.log" (10 characters) and the terminator. */
    char orphanPath[sizeof logFolder + 16];
    snprintf(orphanPath, sizeof orphanPath, "%sorphan.log", logFolder);
    /* Opened in binary mode, so the CR LF endings reach the comparison unchanged. */
    FILE* orphan = fopen(orphanPath, "rb");
    CHECK(orphan != NULL);
    int lines = 0, refusals = 0;
    char line[512];
    /* The loop is guarded by the file pointer: a missing file gives zero lines and fails the count
       check, with no crash. */
    while (orphan && fgets(line, sizeof line, orphan)) {
      ++lines;
      /* The message is compared from the "] " that closes the line's bracketed prefix, so whatever
         the prefix holds does not matter. */
      const char* text = strstr(line, "] ");
      refusals += text && strcmp(text, "] Host_CCloud_Login: arg1 rejected (NULL or low addr)\r\n") == 0;
    }
    if (orphan) fclose(orphan);
    /* Exactly one line per refused call, and both are the refusal text. */
    CHECK(lines == 2 && refusals == 2);
    /* The file goes first, because rmdir only removes an empty directory. */
    remove(orphanPath);
    rmdir(logDir);
  }

  HostObj secrets = Host_CreateNewCloudSecrets();
  /* The client takes its own reference to the secrets, so the creator's reference is dropped on
     the next line. */
  HostObj cloud = Host_new_CCloud(1, "c host", secrets);
  Host_ICloudSecrets_Release(secrets); /* the client keeps its own reference */
  CHECK(cloud != NULL && Host_CCloud_Upcast(cloud) == cloud);
  /* Empty proxy settings, with 0 as the number. */
  Host_CCloud_SetProxyData(cloud, "", "", 0, "", "");
  Host_CCloud_SetEnvironment(cloud, 0, "c host dev");
  /* Logging out with no sign-in must simply return. */
  Host_CCloud_Logout(cloud);
  HostObj account = Host_new_CJAccount();
  /* With no sign-in, GetMe fails with 0, sets code to 0 and puts its own text in errors, replacing
     the "before" carried over from the sign-in checks. */
  CHECK(Host_CCloud_GetMe(cloud, account, &code, &errors) == 0);
  CHECK(code == 0 && strcmp(errors, "Login failed") == 0);
  HostObj flight = Host_new_CJFlight();
  /* Each failing operation writes its own error text; the checks below follow the same pattern. */
  CHECK(Host_CCloud_GetFlight(cloud, flight, &code, &errors) == 0);
  CHECK(strcmp(errors, "Unable to read flight") == 0);
  CHECK(Host_CCloud_DownloadFlight(cloud, flight, strm, &code, &errors) == 0);
  CHECK(strcmp(errors, "Unable to download file") == 0);
  CHECK(Host_CCloud_UploadFlight(cloud, flight, "a.igc", NULL, strm, &code, &errors) == 0);
  CHECK(strcmp(errors, "Unable to upload file") == 0);
  /* -1 as a sentinel shows that GetContentPtr writes the length even when the stream is empty. */
  int32_t size = -1;
  Host_CStreamBase_GetContentPtr(strm, &size);
  CHECK(size == 0); /* the cloud record stream is emptied */
  /* With a null progress object the call returns 0. */
  CHECK(Host_CCloud_UploadFlightProgress(cloud, flight, "a.igc", strm, NULL, &code, &errors, NULL) == 0);
  CHECK(strcmp(errors, "Unable to upload file") == 0); /* untouched without a progress object */
  CHECK(Host_CCloud_SetLocale(cloud, account, "", &code, &errors) == 0);
  Host_delete_CJFlight(flight);
  Host_delete_CJAccount(account);
  /* The client is deleted before the shared stream and errors text, which it used, are released. */
  Host_delete_CCloud(cloud);
  Host_NStr_Free(errors);
  Host_delete_CStreamMemory(strm);

  /* Scoring-service clients: the competition client takes over the secrets
   * reference it is handed, the statistics upload keeps to its own; the
   * file-kind tables and the flight check need no client. */
  {
    HostObj scoringSecrets = Host_CreateNewCloudSecrets();
    /* The reference added here is the one the competition client takes over. The creator's
       reference stays with this code. */
    Host_ICloudSecrets_AddRef(scoringSecrets); /* handed over */
    HostObj comp = Host_new_CCompRPost(0, scoringSecrets);
    HostObj anon = Host_new_CAnonHandler(scoringSecrets);
    CHECK(comp != NULL && anon != NULL && Host_CCompRPost_Upcast(comp) == comp);
    Host_CCompRPost_SetProxyData(comp, "", "", 0, "", "");
    /* 12 yields -1 from this client. */
    CHECK(Host_CCompRPost_GetUploadVersion(comp, 12) == -1);
    char* kindText = Host_NStr_Dup("");
    /* Called with no object, so the kind tables need no instance. Each call replaces kindText with
       a new text, and only the last one is freed. */
    CHECK(Host_CCompRPost_ComposeMimeType(NULL, 2, &kindText) == 1 && strcmp(kindText, "airspace/qzb") == 0);
    CHECK(Host_CCompRPost_ComposeExtension(comp, 7, &kindText) == 1 && strcmp(kindText, ".dat") == 0);
    Host_NStr_Free(kindText);
    int32_t kind = 0;
    /* The mixed-case kind text parses to 11, written through kind. */
    CHECK(Host_CCompRPost_ParseMimeType(NULL, "Waypoint/GPX_Garmin", &kind) == 1 && kind == 11);
    char* scoringErrors = Host_NStr_Dup("");
    int32_t scoringCode = 0;
    /* Unlocking class 3 fails with 0 and the "No class found" text. */
    CHECK(Host_CCompRPost_UnlockClass(comp, 3, &scoringCode, &scoringErrors) == 0);
    CHECK(strcmp(scoringErrors, "No class found") == 0);
    Host_NStr_Free(scoringErrors);
    Host_delete_CCompRPost(comp);
    Host_delete_CAnonHandler(anon);
    /* Both clients are gone. The count back at 2, the creator's plus this new AddRef, shows that
       deleting the competition client let go of the handed-over reference. */
    CHECK(Host_ICloudSecrets_AddRef(scoringSecrets) == 2); /* the creator's and this one */
    Host_ICloudSecrets_Release(scoringSecrets);
    /* The second release returns 0 and destroys the secrets. */
    CHECK(Host_ICloudSecrets_Release(scoringSecrets) == 0);

    HostObj flightIn = Host_new_CStreamMemory();
    /* 24 is the byte length of the two lines: 13 and 11, with their CR LF endings. */
    Host_CStreamBase_SetContentPtr(flightIn, "hfdte010726\r\nHFPLTJANE\r\n", 24);
    char* anonHash = Host_NStr_Dup("");
    /* Called with no object and a null second argument; it returns 1 and a 43-character text. */
    CHECK(Host_CAnonHandler_CheckFlightStream(NULL, flightIn, NULL, &anonHash) == 1 && strlen(anonHash) == 43);
    Host_NStr_Free(anonHash);
    Host_delete_CStreamMemory(flightIn);
  }

  /* Cloud search, share configurations and flight exchanges: the constant
   * texts, the retired share-config service, a document written and read
   * back, the value lists, the form controls, and uploads refused before
   * any request. */
  {
    /* Each row pairs an exported constant with its expected text. The loop checks each row and
       guards against NULL, so a missing constant fails instead of crashing. */
    const char* const constants[][2] = {
        {Host_XCGLOBE_GLIDER_TYPE_get(), "xcg_glider_type"}, {Host_XCGLOBE_GLIDER_get(), "xcg_glider"},
        {Host_XCONTEST_GLIDER_NAME_get(), "xcn_glider_name"}, {Host_XCONTEST_FAI_CLASS_get(), "xcn_FAI_class"},
        {Host_OLC_GLIDER_TYPE_get(), "olc_glider_type"},      {Host_DHVXC_CLASS_get(), "dhv_class"},
        {Host_DHVXC_CERTIFICATION_get(), "dhv_certification"}, {Host_DHVXC_START_get(), "dhv_start"},
        {Host_DHVXC_GLIDER_get(), "dhv_glider"},              {Host_DHVXC_BRAND_get(), "dhv_brand"},
        {Host_ID_XCGLOBE_get(), "xcglobe"},                   {Host_ID_XCSOAR_get(), "xcsoar"},
        {Host_ID_XCONTEST_get(), "xcontest"},                 {Host_ID_OLC_get(), "onlinecontest"},
        {Host_ID_DHVXC_get(), "dhvxc"}};
    for (size_t i = 0; i < sizeof constants / sizeof constants[0]; ++i)
      CHECK(constants[i][0] != NULL && strcmp(constants[i][0], constants[i][1]) == 0);
    /* The claim page: https, the three "%s" for login, date and flight type. */
    const char* claim = Host_OLC_CLAIM_URL_get();
    const char* claimTail =
        "/olc-3.0/secure/preupload.html?nextPage=smartClaim&loginName=%s&uploadClientDate=%s&flightType=%s";
    /* Two calls return the same pointer. */
    CHECK(claim == Host_OLC_CLAIM_URL_get()); /* static, built once */
    /* Checks only the https prefix and the fixed tail. The length test comes first so the tail
       offset never goes below the start of the text. */
    CHECK(strncmp(claim, "https://", 8) == 0 && strlen(claim) > strlen(claimTail) &&
          strcmp(claim + strlen(claim) - strlen(claimTail), claimTail) == 0);

    /* A client with no secrets, enough for the calls below that make no request. */
    HostObj client = Host_new_CCloud(1, "c host", NULL);
    HostObj acct = Host_new_CJAccount();
    char* shareErrors = Host_NStr_Dup("x");
    int32_t shareCode = 9;
    /* With an account the call returns NULL, sets code to 0 and reports the retired endpoint. */
    CHECK(Host_CCloud_GetShareConfigs(client, acct, &shareCode, &shareErrors) == NULL);
    CHECK(shareCode == 0 && strcmp(shareErrors, "Legacy share-config endpoint (Ridgepost cloud) retired") == 0);
    /* With a null account the same call gives a different text. */
    CHECK(Host_CCloud_GetShareConfigs(client, NULL, &shareCode, &shareErrors) == NULL);
    CHECK(strcmp(shareErrors, "Unable to read share configs") == 0);
    /* A null search argument makes GetFlights return NULL with its own text. */
    CHECK(Host_CCloud_GetFlights(client, NULL, 1, "", NULL, &shareCode, &shareErrors) == NULL);
    CHECK(strcmp(shareErrors, "Unable to search for assets") == 0);
    Host_NStr_Free(shareErrors);

    HostObj config = Host_new_CJShareConfig();
    Host_CJShareConfig_Plugin_set(config, "xcontest");
    Host_CJShareConfig_Version_set(config, 5);
    Host_CJShareConfig_VersionApi_set(config, 3);
    Host_CJShareConfig_Config_set(config, "<c><version_conf>1</version_conf><mail>ada</mail><pass>pw</pass></c>");
    /* The status follows the config's version set against the argument: 5 with 5 gives 2, and 5
       with 4 gives 1. */
    CHECK(Host_CExchange_CheckPlatformStatus(config, 5) == 2 && Host_CExchange_CheckPlatformStatus(config, 4) == 1);
    Host_CJShareConfig_Version_set(config, 2);
    /* With the config's version lowered to 2, argument 9 gives 0. */
    CHECK(Host_CExchange_CheckPlatformStatus(config, 9) == 0);
    HostObj strmConfigs = Host_new_CStreamMemory();
    {
      /* a document of one configuration, read back with its settings decoded */
      const char* doc = "[{\"plugin\":\"xcontest\",\"version\":2,\"version_api\":3,\"name\":\"Mine\","
                        "\"config\":\"<c><version_conf>1</version_conf><mail>ada</mail><pass>pw</pass></c>\"}]";
      /* The length excludes the terminator, so the stream holds exactly the JSON text. */
      Host_CStreamBase_SetContentPtr(strmConfigs, doc, (int32_t)strlen(doc));
      HostObj loaded = Host_CCloud_LoadShareConfigs(client, strmConfigs);
      CHECK(loaded != NULL && Host_CJsonArray_GetSize(loaded) == 1);
      HostObj first = Host_CJsonArray_GetShareConfig(loaded, 0);
      /* The username is read from the mail element inside the config's XML, giving "ada". */
      char* user = Host_CJShareConfig_Username_get(first);
      CHECK(strcmp(user, "ada") == 0);
      Host_NStr_Free(user);
      /* The handle for the first item is released separately from the array that holds it. */
      Host_delete_CJShareConfig(first);
      HostObj saved = Host_new_CStreamMemory();
      /* Writes the array as indented JSON whose top object opens with an "_embedded" member; only
         that opening is checked. */
      CHECK(Host_CCloud_SaveShareConfig(client, loaded, saved) == 1);
      int32_t savedSize = 0;
      const char* savedText = (const char*)Host_CStreamBase_GetContentPtr(saved, &savedSize);
      CHECK(savedText != NULL && savedSize > 0 && strncmp(savedText, "{\n    \"_embedded\": {\n", 21) == 0);
      Host_delete_CStreamMemory(saved);
      Host_delete_CJsonConfigArray(loaded);
      Host_CStreamBase_SetContentPtr(strmConfigs, "[{\"version\":1}]", 15);
      /* With no client and an entry carrying only a version, nothing is loaded and the call
         returns NULL. */
      CHECK(Host_CCloud_LoadShareConfigs(NULL, strmConfigs) == NULL);
    }
    Host_delete_CStreamMemory(strmConfigs);
    Host_delete_CJShareConfig(config);
    Host_delete_CJAccount(acct);
    Host_delete_CCloud(client);

    /* Value lists: a code maps back to its label; -1 leaves the text. */
    HostObj consts = Host_new_CEHLConsts();
    /* Upcast gives back the same pointer, so the value-list handle is passed straight to the
       hash-list calls below. */
    CHECK(Host_CEHLConsts_Upcast(consts) == consts);
    Host_CEHLConsts_Init(consts, 1);
    char* label = Host_NStr_Dup("before");
    /* Value "16" is found at index 4, and its label replaces the text passed in. */
    CHECK(Host_CEHLConsts_GetKeyFromValue(consts, "16", &label) == 4 && strcmp(label, "LFT 3") == 0);
    /* An unknown value returns -1 and leaves the label as it was. */
    CHECK(Host_CEHLConsts_GetKeyFromValue(consts, "512", &label) == -1 && strcmp(label, "LFT 3") == 0);
    Host_NStr_Free(label);
    Host_CEHLConsts_Init(consts, 3);
    /* List 3 has 67 entries, and the key list has the same count. */
    CHECK(Host_CHashList_GetSize(consts) == 67 && Host_CStringList_GetSize(Host_CEHLConsts_GetAllKeys(consts)) == 67);
    char* brand = Host_CHashList_GetValue__SWIG_0(consts, "Little Cloud");
    CHECK(strcmp(brand, "80") == 0);
    Host_NStr_Free(brand);
    Host_CEHLConsts_Init(consts, 7);
    /* List 7 leaves the object empty, so each Init replaces what the last one loaded rather than
       adding to it. */
    CHECK(Host_CHashList_GetSize(consts) == 0);
    Host_delete_CEHLConsts(consts);

    /* Form controls: a new one is of type 6; options are copied in with
     * their selection. */
    HostObj control = Host_new_CExControl();
    /* A new control has type 6 and code 0. */
    CHECK(Host_CExControl__Type_get(control) == 6 && Host_CExControl_Code_get(control) == 0);
    Host_CExControl__Label_set(control, "Glider");
    char* controlLabel = Host_CExControl__Label_get(control);
    CHECK(strcmp(controlLabel, "Glider") == 0);
    Host_NStr_Free(controlLabel);
    HostObj choices = Host_new_CExHashList();
    Host_CHashList_Add(choices, "LS8", "11");
    Host_CHashList_Add(choices, "LS4", "12");
    /* Selects the second option, "LS4". */
    Host_CExHashList_SetSelected(choices, 1, 1);
    Host_CExControl_Options_set(control, choices);
    /* The options were copied into the control, so deleting the source right away is fine: the
       control still reports two options with index 1 selected. */
    Host_delete_CExHashList(choices);
    /* The options handle is borrowed from the control and is not deleted. */
    HostObj options = Host_CExControl_Options_get(control);
    CHECK(Host_CHashList_GetSize(options) == 2 && Host_CExHashList_GetNextSelectedIndex__SWIG_1(options) == 1);
    Host_delete_CExControl(control);

    HostObj controls = Host_new_CExControls();
    HostObj form = Host_new_CHashList();
    HostObj igc = Host_new_CStreamMemory();
    Host_CStreamBase_SetContentPtr(igc, "AXXX\r\n", 6);
    CHECK(Host_CExControls_Upcast(controls) == controls && Host_CExControls_GetSize(controls) == 0);
    /* A null controls list is refused with 0. */
    CHECK(Host_CExchange_UploadToXContest(form, igc, NULL) == 0);
    /* All-null input returns 0 and adds nothing to the list, as the next check confirms. */
    CHECK(Host_CExchange_UploadToOLC(NULL, NULL, controls) == 0);
    CHECK(Host_CExControls_GetSize(controls) == 0);
    CHECK(Host_CExchange_UploadToXCGlobe(form, NULL, controls) == 0); /* no flight: no request */
    /* Unlike the OLC call, this refusal records its outcome as one control in the list. */
    CHECK(Host_CExControls_GetSize(controls) == 1);
    /* The control comes back as its own reference, which is deleted after its text is read. */
    HostObj outcome = Host_CExControls_GetControl(controls, 0);
    char* outcomeText = Host_CExControl_Errors_get(outcome);
    CHECK(strcmp(outcomeText, "Stream error") == 0 && Host_CExControl_Code_get(outcome) == -3);
    Host_NStr_Free(outcomeText);
    Host_delete_CExControl(outcome);
    HostObj exchange = Host_new_CExchange();
    CHECK(exchange != NULL);
    Host_delete_CExchange(exchange);
    Host_delete_CStreamMemory(igc);
    Host_delete_CHashList(form);
    Host_delete_CExControls(controls);
  }

  /* Weather container: status cells, the guarded clock, area groups and
   * boxes, product sets, and a download form without a progress object. */
  {
    HostObj wx = Host_new_CWxContainer();
    /* An untouched cell reports 9. */
    CHECK(Host_CWxContainer_Status(wx, 0, 3, 0) == 9);
    Host_CWxContainer_Error(wx, 0, 3, 0);
    /* Marking an error on a cell nothing was downloading for leaves it at 9. */
    CHECK(Host_CWxContainer_Status(wx, 0, 3, 0) == 9);
    Host_CWxContainer_LockDownloadWind(wx, 0, 1, 2, 4);
    /* A locked wind cell reports 7, and after ErrorWind it reports 8. */
    CHECK(Host_CWxContainer_StatusWind(wx, 0, 1, 2, 4) == 7);
    Host_CWxContainer_ErrorWind(wx, 0, 1, 2, 4);
    CHECK(Host_CWxContainer_StatusWind(wx, 0, 1, 2, 4) == 8);
    /* Neighbouring cells with other arguments stay at 9. */
    CHECK(Host_CWxContainer_StatusWind(wx, 0, 1, 2, 7) == 9 && Host_CWxContainer_Status(wx, 1, 1, 4) == 9);
    /* A null or low address is ignored. */
    Host_CWxContainer_SetNow(NULL, 45000.5, 45000.5);
    Host_CWxContainer_SetNow((HostObj)0x1234, 45000.5, 45000.5);
    /* The local time is 2.5/24 of a day past the base value and the UTC time 0.5/24 past it. The
       difference, 2/24 of a day, gives the offset of 2 hours. */
    Host_CWxContainer_SetNow(wx, 45000.5 + 0.5 / 24, 45000.5 + 2.5 / 24);
    CHECK(Host_CWxContainer_GetUtcOffset(wx) == 2 && Host_CWxContainer_GetHourSpan(wx) == 57);
    {
      /* Checks LocalNow against Now plus 2 hours within 1e-12, since the times are fractional days
         in floating point. */
      const double apart = Host_CWxContainer_LocalNow(wx) - (Host_CWxContainer_Now(wx) + 2 / 24.0);
      CHECK(apart < 1e-12 && apart > -1e-12);
    }
    /* Needs no object: arguments (0,2) give 6, (0,3) give 15 and (0,0) give 24. */
    CHECK(Host_CWxContainer_GetMidnightOffset(NULL, 0, 2) == 6 && Host_CWxContainer_GetMidnightOffset(NULL, 0, 3) == 15 &&
          Host_CWxContainer_GetMidnightOffset(NULL, 0, 0) == 24);
    /* Area 7 maps to 2 and area 9 to 3, while area 11 maps to itself. */
    CHECK(Host_CWxContainer_GetParentArea(NULL, 7) == 2 && Host_CWxContainer_GetParentArea(NULL, 9) == 3 &&
          Host_CWxContainer_GetParentArea(NULL, 11) == 11);
    Host_CWxContainer_ClearRegions(wx);
    /* With the regions cleared, no box lies in any area. */
    CHECK(Host_CWxContainer_IsOnArea(wx, 0, 1, -3.0, -1.5, 3.0, 1.5) == 0);
    Host_CWxContainer_AddRegion(wx, 0, 1, 10.0, 10.0, -10.0, 30.0);
    /* After one region is added, a box inside it counts as on the area. */
    CHECK(Host_CWxContainer_IsOnArea(wx, 0, 1, 0.3, -0.1, 0.4, 0.1) == 1);
    int32_t area = 77;
    /* No closest area is found, so the call returns 0 and leaves area at 77. */
    CHECK(Host_CWxContainer_GetClosestArea(wx, &area) == 0 && area == 77);
    HostObj set = Host_new_CWxProductSet();
    Host_CWxProductSet_Add(set, 12);
    /* The second Add of 12 does not count twice: a single Remove leaves 12 absent. */
    Host_CWxProductSet_Add(set, 12);
    Host_CWxProductSet_Remove(set, 12);
    CHECK(Host_CWxProductSet_Contains(set, 12) == 0);
    Host_delete_CWxProductSet(set);
    char* password = Host_NStr_Dup("pw");
    char* wxErrors = Host_NStr_Dup("none");
    /* The pointer is saved so the next check can show that the errors text was not even
       reallocated. */
    char* const before = wxErrors;
    int32_t wxCode = 5;
    HostObj products = Host_new_CStringList();
    /* With a null progress object the download returns 0 and touches no output. */
    CHECK(Host_CWxContainer_DownloadAreaProgress(wx, 0, products, 0, 1, &password, &wxCode, &wxErrors, NULL) == 0);
    CHECK(wxErrors == before && strcmp(wxErrors, "none") == 0 && wxCode == 5);
    /* After a download: extraction, storing and computing, and the release. */
    {
      HostObj streams = Host_new_CStringList();
      /* Extracting from an empty product list succeeds, clears the errors text and adds no
         streams. */
      CHECK(Host_CWxContainer_ExtractProducts(NULL, products, &password, streams, &wxErrors) == 1);
      CHECK(strcmp(wxErrors, "") == 0 && Host_CStringList_GetSize(streams) == 0);
      CHECK(Host_CWxContainer_ExtractProductsProgress(NULL, products, &password, streams, &wxErrors, NULL) == 0);
      CHECK(Host_CWxContainer_SaveStreams(NULL, streams, 0, 0, 1, &wxErrors) == 0);
      CHECK(Host_CWxContainer_SaveWindStreamsProgress(wx, streams, 0, 0, 1, 2, &wxErrors, NULL) == 0);
      CHECK(Host_CWxContainer_SaveGridFromStreams(wx, streams, 0, 0, 1, 12, Host_CWxContainer_Now(wx), &wxErrors) == 0);
      /* The text begins with a fixed prefix followed by a variable part; only the prefix is
         compared. */
      CHECK(strncmp(wxErrors, "No entry found for 9007_", 24) == 0);
      CHECK(Host_CWxContainer_ComputeDailyArea(wx, 0, 0, 1, &wxErrors) == 1);
      CHECK(Host_CWxContainer_ComputePfdProgress(wx, 0, 0, 1, 0, &wxErrors, NULL) == 0);
      /* A null object is accepted and returns 1, while a null stream list returns 0. */
      CHECK(Host_CWxContainer_ReleaseStreams(NULL, streams) == 1 && Host_CWxContainer_ReleaseStreams(wx, NULL) == 0);
      Host_delete_CStringList(streams);
    }
    /* The weather layer: settings, colours, a tile and the recording. */
    {
      HostObj config = Host_new_CWxConfig();
      CHECK(Host_CWxConfig_WindType_get(config) == 0 && Host_CWxConfig_DrawPfd_get(config) == 0);
      /* CheckArgs returns the same handle and fills in the zero settings: wind 6, PFD 18, height
         17. */
      CHECK(Host_CWxConfig_CheckArgs(config) == config);
      CHECK(Host_CWxConfig_WindType_get(config) == 6 && Host_CWxConfig_PfdType_get(config) == 18 &&
            Host_CWxConfig_HeightType_get(config) == 17);
      Host_CWxConfig_PfdType_set(config, 22);
      Host_CWxConfig_HeightType_set(config, 13);
      Host_CWxConfig_CheckArgs(config);
      /* The pair 22 and 13 is replaced by those defaults. */
      CHECK(Host_CWxConfig_PfdType_get(config) == 18 && Host_CWxConfig_HeightType_get(config) == 17);
      Host_CWxConfig_PfdType_set(config, 17);
      Host_CWxConfig_HeightType_set(config, 12);
      Host_CWxConfig_CheckArgs(config);
      /* The pair 17 and 12 is kept as set. */
      CHECK(Host_CWxConfig_PfdType_get(config) == 17 && Host_CWxConfig_HeightType_get(config) == 12);
      Host_CWxConfig_DrawPfd_set(config, 7);
      /* DrawPfd is kept as a truth value, so 7 reads back as 1. */
      CHECK(Host_CWxConfig_DrawPfd_get(config) == 1);
      Host_CWxConfig_PilotFactor_set(config, 1.25);
      CHECK(Host_CWxConfig_PilotFactor_get(config) == 1.25);
      /* Setting a field on a null config is ignored. */
      Host_CWxConfig_Hour_set(NULL, 3);
      double lo = 5, hi = 5;
      /* For PFD type 17 the call returns 0 and leaves lo unchanged. */
      CHECK(Host_CWxContainer_GetSchemeDetails(NULL, config, &lo, &hi) == 0 && lo == 5); /* type 17 */
      Host_CWxConfig_PfdType_set(config, 18);
      Host_CWxConfig_Transparency_set(config, 60);
      /* For type 18 it returns 1 with a range of 0 to 1000. */
      CHECK(Host_CWxContainer_GetSchemeDetails(NULL, config, &lo, &hi) == 1 && lo == 0 && hi == 1000);
      /* The colour is cast to unsigned because its top byte is set. */
      CHECK((uint32_t)Host_CWxContainer_GetPfdColor(NULL, 550.0, config) == 0x992BCA00u);
      CHECK(Host_CWxContainer_GetFrameCount(wx) == 40);
      Host_CWxConfig_Hour_set(config, 30);
      CHECK(Host_CWxContainer_GetDay(wx, config) >= 2);

      HostObj canvas = Host_new_CVirtualCanvas(1, 80000, 1500);
      HostObj tile = NULL;
      Host_CWxContainer_FillVectorTile(wx, 33, 22, 6, config, &tile);
      CHECK(tile != NULL);
      Host_CWxContainer_PaintVectorTile(wx, canvas, tile, config, 0x00423419, 0, 0, 256, 256);
      Host_CWxContainer_PaintVectorTileFrame(wx, canvas, tile, config, 3, 0, 1000, 0, -1000, 0);
      int32_t ops = -1, pointSize = 0;
      int64_t bytes = -1;
      const CanvasOperation* op = (const CanvasOperation*)Host_CVirtualCanvas_GetOperations(canvas, &ops, &pointSize);
      /* Painting records a single bitmap operation holding CanvasBitmapSlots32 points of 8 bytes
         each. */
      CHECK(op != NULL && pointSize == 8 && ops == 1 && op->kind == OpBitmap && op->count == CanvasBitmapSlots32);
      /* The point buffer's byte count is therefore 8 times the slot count. */
      CHECK(Host_CVirtualCanvas_GetPoints(canvas, &bytes) != NULL && bytes == 8 * CanvasBitmapSlots32);
      Host_CVirtualCanvas_Flush(canvas);
      Host_CVirtualCanvas_GetOperations(canvas, &ops, &pointSize);
      Host_CVirtualCanvas_GetPoints(canvas, &bytes);
      /* Flush empties both the operations and the points. */
      CHECK(ops == 0 && bytes == 0);
      Host_CWxContainer_FreeVectorTile(NULL, &tile);
      /* FreeVectorTile sets the handle to NULL, so the second call below gets NULL and must do
         nothing. */
      CHECK(tile == NULL);
      Host_CWxContainer_FreeVectorTile(NULL, &tile);
      Host_delete_CVirtualCanvas(canvas);
      Host_delete_CWxConfig(config);
    }
    Host_delete_CStringList(products);
    Host_NStr_Free(password);
    Host_NStr_Free(wxErrors);
    Host_delete_CWxContainer(wx);
  }

  /* Weather task planning: a processor over a .qzp text, server plans with
   * copies handed out, plans and counted plan points. */
  {
    HostObj wx = Host_new_CWxContainer();
    HostObj config = Host_new_CWxConfig();
    Host_CWxConfig_PfdType_set(config, 18);
    static const char qzp[] = "name,lat,lon\nHome,4600.000N,01400.000E\nA,4630.000N,01430.000E\n"
                              "-----Related Tasks-----\nT,Home,A,Home\n";
    HostObj text = Host_new_CStreamMemory();
    Host_CStreamBase_SetContentPtr(text, qzp, (int32_t)(sizeof qzp - 1));
    /* Rewinds so ProcessTasks reads the text from its start. */
    Host_CStreamBase_Seek(text, 0, 0);
    HostObj processor = Host_CWxContainer_ProcessTasks(wx, text, config);
    CHECK(processor != NULL);
    /* Adding by location succeeds for names listed in the text. */
    CHECK(Host_CWxTaskProcessor_AddPointByLocation(processor, 0.25, 0.8, "Home") == 1);
    CHECK(Host_CWxTaskProcessor_AddPointByLocation(processor, 0.26, 0.81, "A") == 1);
    char* planErrors = Host_NStr_Dup("before");
    HostObj none = Host_CWxTaskProcessor_GetPlan(processor, 0, 0.0, 1, &planErrors);
    /* With no area under the task, GetPlan returns NULL and replaces the text. */
    CHECK(none == NULL && strcmp(planErrors, "No zero hour") == 0); /* no area under the task */
    /* A null processor returns NULL. */
    CHECK(Host_CWxTaskProcessor_GetPlan(NULL, 0, 0.0, 1, &planErrors) == NULL);
    Host_CWxTaskProcessor_Clear(processor);
    Host_delete_CWxTaskProcessor(processor);
    Host_NStr_Free(planErrors);

    HostObj empty = Host_new_CWxTaskProcessor();
    /* An empty processor knows no points, so adding "X" returns 0. */
    CHECK(Host_CWxTaskProcessor_AddPointByLocation(empty, 0.25, 0.8, "X") == 0);
    static const char plans[] =
        "{\"forecast\":{\"providers\":[\"SkySight\"],\"days\":{\"today\":{\"plans\":{\"SkySight\":"
        "[{\"provider\":\"skysight\",\"done_distance\":250000,\"task_points\":[{\"name\":\"A\",\"longitude\":14.5,"
        "\"latitude\":46.5}],\"plan_points\":[{\"time\":45413.5,\"description\":\"A @12:00\",\"pfd\":140}]}]}}}}}";
    HostObj json = Host_new_CStreamMemory();
    Host_CStreamBase_SetContentPtr(json, plans, (int32_t)(sizeof plans - 1));
    Host_CStreamBase_Seek(json, 0, 0);
    /* Loads one provider with one plan. */
    CHECK(Host_CWxTaskProcessor_LoadServerPlans(empty, json) == 1);
    CHECK(Host_CWxTaskProcessor_GetServerProviderCount(empty) == 1 && Host_CWxTaskProcessor_GetServerPlanCount(empty) == 1);
    CHECK(Host_CWxTaskProcessor_GetServerProvider(empty, 0) == 1);
    /* A plan index of -1 returns NULL. */
    CHECK(Host_CWxTaskProcessor_GetServerPlan(empty, 0, 0, -1) == NULL);
    /* Rewinds again, because ProcessTasks already read the text to its end. */
    Host_CStreamBase_Seek(text, 0, 0);
    /* The matching tolerance is 0.001 degree, converted to radians. */
    CHECK(Host_CWxTaskProcessor_MatchServerPlans(empty, text, 0.001 * 3.14159265358979 / 180.0) == 1);
    HostObj plan = Host_CWxTaskProcessor_GetServerPlan(empty, 0, 0, 0);
    HostObj again = Host_CWxTaskProcessor_GetServerPlan(empty, 0, 0, 0);
    /* Each call returns a new copy, so the two handles differ and each is deleted on its own. */
    CHECK(plan != NULL && again != NULL && plan != again);
    /* The distance comes from the plan's "done_distance" value, 250000. */
    CHECK(Host_CWxTaskPlan_Provider_get(plan) == 1 && Host_CWxTaskPlan_Distance_get(plan) == 250000.0);
    CHECK(Host_CWxTaskPlan_ContainerIndex_get(plan) == 0);
    /* The point list is borrowed from the plan and is not deleted. */
    HostObj points = Host_CWxTaskPlan_PlanPoints_get(plan);
    CHECK(Host_CVoidArray_GetSize(points) == 1);
    HostObj point = Host_CVoidArray_GetPlanPoint(points, 0);
    char* desc = Host_CWxTaskPlanPoint_Desc_get(point);
    CHECK(strcmp(desc, "A @12:00") == 0 && Host_CWxTaskPlanPoint_Pfd_get(point) == 140.0);
    Host_NStr_Free(desc);
    Host_delete_CWxTaskPlanPoint(point); /* the caller's reference */
    /* The copy keeps its own point list: it still holds one point after both originals are
       deleted. */
    HostObj copy = Host_CWxTaskPlan_Copy(plan);
    Host_delete_CWxTaskPlan(plan);
    Host_delete_CWxTaskPlan(again);
    CHECK(Host_CVoidArray_GetSize(Host_CWxTaskPlan_PlanPoints_get(copy)) == 1);
    Host_CWxTaskPlan_Desc_set(copy, "copied");
    desc = Host_CWxTaskPlan_Desc_get(copy);
    CHECK(strcmp(desc, "copied") == 0);
    Host_NStr_Free(desc);
    Host_delete_CWxTaskPlan(copy);
    Host_delete_CWxTaskProcessor(empty);

    HostObj fresh = Host_new_CWxTaskPlan();
    /* A new plan starts at -16384 with Possible 0. */
    CHECK(Host_CWxTaskPlan_Start_get(fresh) == -16384 && Host_CWxTaskPlan_Possible_get(fresh) == 0);
    Host_CWxTaskPlan_Possible_set(fresh, 5);
    /* Possible is kept as a truth value, so 5 reads back as 1. */
    CHECK(Host_CWxTaskPlan_Possible_get(fresh) == 1);
    Host_delete_CWxTaskPlan(fresh);
    HostObj lone = Host_new_CWxTaskPlanPoint();
    CHECK(Host_CWxTaskPlanPoint_Upcast(lone) == lone && Host_CWxTaskPlanPoint_Hour_get(lone) == 0.0);
    Host_CWxTaskPlanPoint_NextTaskPointIndex_set(lone, 3);
    /* The index set is read back unchanged. */
    CHECK(Host_CWxTaskPlanPoint_NextTaskPointIndex_get(lone) == 3);
    Host_delete_CWxTaskPlanPoint(lone);

    Host_delete_CStreamMemory(json);
    /* A null stream gives no processor. */
    CHECK(Host_CWxContainer_ProcessServerPlans(wx, NULL, config) == NULL);
    Host_delete_CStreamMemory(text);
    Host_delete_CWxConfig(config);
    Host_delete_CWxContainer(wx);
  }

  /* Exit status 0 only when no check failed. */
  return failures ? 1 : 0;
}
