// The files the database server reads when it starts, of any content: its
// settings file ("key=value" lines) and its configuration file ("*.scf":
// an 8-byte version, then the body, compressed and enciphered from version
// 40000 on). The settings reader takes the file or refuses it with its
// error text; the configuration reader takes the file or refuses it with
// an engine error, never reading outside its bytes; a configuration it
// took is written again and reads back.
//
// Input: byte 0 picks the file and the layer the rest stands for:
//   0  the settings file;
//   1  the configuration file as it is on disk;
//   2  the version and the compressed body, enciphered here as the server
//      does (so the bytes reach the decompressor);
//   3  the version and the plain body, compressed and enciphered here (so
//      they reach the body's reader through every layer).
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/Cipher.h"
#include "engine/base/Compression.h"
#include "engine/base/DataEngine.h"
#include "engine/base/MD5.h"
#include "engine/server/ServerConfiguration.h"
#include "engine/server/ServerHost.h"
#include "fuzz/FuzzSupport.h"

using namespace tarvel;

namespace {

void Put(const std::string& Path, const std::uint8_t* Bytes, std::size_t Size) {
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(Bytes), static_cast<std::streamsize>(Size));
}

// Enciphers Bytes in place with the configuration password's cipher.
void Encipher(std::vector<std::uint8_t>& Bytes) {
  if (Bytes.empty()) return;
  // Made once: the key schedule costs more than most inputs, and each use
  // starts its chain afresh.
  static void* const state = [] {
    TMD5Digest digest;
    MD5String(TConfigurationSettings().Password, digest);
    std::uint8_t key[16];
    MD5DigestToBytes(digest, key);
    void* made = nullptr;
    std::int32_t size = 0;
    GetDataEngine().CryptoInit(key, 16, made, size);
    return made;
  }();
  GetDataEngine().Encrypt(state, Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
}

void Configuration(const std::string& Text) {
  TConfiguration config;
  config.SetConfigFile(Text);
  if (fuzz::RaisesEngineError([&] { config.ReadFromFile(); })) return;
  // What was read is written again and read back.
  const std::string copy = Text + ".copy.scf";
  if (fuzz::RaisesEngineError([&] {
        config.SetConfigFile(copy);
        config.WriteToFile();
        TConfiguration reader;
        reader.SetConfigFile(copy);
        reader.ReadFromFile();
      }))
    fuzz::Finding("a configuration written again does not read back");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::PrepareEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0) return 0;
  const std::string folder = fuzz::ScratchFolder();
  const std::uint8_t* bytes = Data + 1;
  const std::size_t size = Size - 1;
  const int mode = Data[0] % 4;
  if (mode == 0) {
    Put(folder + "/server.conf", bytes, size);
    TServerHostSettings settings;
    std::string error;
    try {
      if (!settings.ReadFile(folder + "/server.conf", error) && error.empty())
        fuzz::Finding("a settings file refused without a reason");
    } catch (const std::exception& e) {
      fuzz::Finding(std::string("an exception left the settings reader: ") + e.what());
    }
    return 0;
  }
  std::vector<std::uint8_t> file(bytes, bytes + size);
  if (mode >= 2 && file.size() >= 8) {
    std::vector<std::uint8_t> body(file.begin() + 8, file.end());
    if (mode == 3) {
      std::vector<std::uint8_t> compressed;
      if (!ZlibCompress(body.data(), static_cast<std::int32_t>(body.size()), 9, compressed)) return 0;
      body = std::move(compressed);
    }
    Encipher(body);
    file.resize(8);
    file.insert(file.end(), body.begin(), body.end());
  }
  for (const char* old : {"/fuzz.scf.copy.scf", "/fuzz.scf.copy.scb", "/fuzz.scf.scb"})
    std::remove((folder + old).c_str());
  Put(folder + "/fuzz.scf", file.data(), file.size());
  Configuration(folder + "/fuzz.scf");
  return 0;
}
