// The list files: names, reading with or without a byte-order mark, and the
// entries a fresh data folder starts with.
#include "customers/customer_lists.h"

#include <fstream>
#include <iterator>

#include "platform/sys/exception.h"
#include "platform/text/ansi.h"
#include "platform/text/lines.h"

namespace {

// Supplies the entries of the customer windows' drop-down lists from text files in a data folder.
// One table pairs each list with its file name and starting entries, and both the reading and the
// writing side depend on it. Reading turns a file into ANSI lines, converting it first when a
// byte-order mark calls for that. Writing creates the missing files from the table, so on a fresh
// folder it has to run before the first read.
struct TListFile {
  const char* Name;
  // The first entries, UTF-8 here and written as ANSI.
  std::vector<const char*> Entries;
};

const TListFile& ListFile(TCustomerList list) {
  // Indexed by the enumerator's value, so the rows must stay in the order of TCustomerList:
  // Estados is 3 and picks the fourth row. A new list needs a row here and an entry in kAllLists.
  static const TListFile files[] = {
      {"Cidades.txt",
       {"ARACAJU", "BELÉM", "BELO HORIZONTE", "BOA VISTA", "BRASÍLIA", "CAMPINAS", "CAMPO GRANDE", "CUIABÁ",
        "CURITIBA", "FEIRA DE SANTANA", "FLORIANÓPOLIS", "FORTALEZA", "GOIÂNIA", "GUARULHOS", "JOÃO PESSOA",
        "JUIZ DE FORA", "LONDRINA", "MACAPÁ", "MACEIÓ", "MANAUS", "NATAL", "NITERÓI", "PALMAS", "PORTO ALEGRE",
        "PORTO VELHO", "RECIFE", "RIBEIRÃO PRETO", "RIO BRANCO", "RIO DE JANEIRO", "SALVADOR", "SANTOS",
        "SÃO LUÍS", "SÃO PAULO", "TERESINA", "UBERLÂNDIA", "VITÓRIA"}},
      {"Orgaos.txt",
       {"INSS", "SIAPE", "GOVERNO DO ESTADO", "PREFEITURA MUNICIPAL", "EXÉRCITO BRASILEIRO", "MARINHA DO BRASIL",
        "AERONÁUTICA", "POLÍCIA MILITAR", "POLÍCIA CIVIL", "CORPO DE BOMBEIROS", "SECRETARIA DE EDUCAÇÃO",
        "SECRETARIA DE SAÚDE", "TRIBUNAL DE JUSTIÇA", "UNIVERSIDADE FEDERAL", "EMPRESA PRIVADA"}},
      {"Bancos.txt",
       {"BANCO DO BRASIL", "CAIXA ECONÔMICA FEDERAL", "BRADESCO", "ITAÚ UNIBANCO", "SANTANDER", "BANRISUL",
        "BANCO DO NORDESTE", "BANCO BMG", "BANCO PAN", "BANCO DAYCOVAL", "BANCO SAFRA", "MERCANTIL DO BRASIL",
        "BANCO INTER", "SICOOB", "SICREDI"}},
      {"Estados.txt", {"AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA",
                       "PB", "PE", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"}},
      {"TIPOEMPRES.txt",
       {"CONSIGNACAO", "REFINANCIAMENTO", "PORTABILIDADE", "CARTAO CONSIGNADO", "CREDITO PESSOAL"}},
      {"TIPOFUNCIONARIO.txt", {"SERVIDOR", "PENSIONISTA", "APOSENTADO", "MILITAR", "CELETISTA"}},
  };
  return files[static_cast<int>(list)];
}

constexpr TCustomerList kAllLists[] = {TCustomerList::Cidades, TCustomerList::Orgaos,
                                       TCustomerList::Bancos,  TCustomerList::Estados,
                                       TCustomerList::TipoEmpres, TCustomerList::TipoFuncionario};

// UTF-16 bytes to wide text, in the byte order given.
std::u16string Utf16(std::string_view bytes, bool bigEndian) {
  std::u16string wide;
  // Takes two bytes at a time and drops an odd last byte. Little-endian bytes 41 00 give 00 << 8 |
  // 41 = 0041, the letter A; big-endian text holds the same letter as 00 41.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // char may be signed; without the cast a byte such as E9 could widen to a negative number and
    // spoil the combined value.
    const auto first = static_cast<unsigned char>(bytes[i]), second = static_cast<unsigned char>(bytes[i + 1]);
    wide.push_back(static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first));
  }
  return wide;
}

// The file's text as ANSI: a byte-order mark says UTF-8 or UTF-16.
std::string AnsiText(const std::string& bytes) {
  const std::string_view view(bytes);
  // The mark is cut off before converting, or it would end up in the first entry. Bytes without a
  // mark fall through and are taken as ANSI already.
  if (view.starts_with("\xEF\xBB\xBF")) return Utf8ToAnsi(view.substr(3));
  if (view.starts_with("\xFF\xFE")) return WideToAnsi(Utf16(view.substr(2), false));
  if (view.starts_with("\xFE\xFF")) return WideToAnsi(Utf16(view.substr(2), true));
  return bytes;
}

}  // namespace

std::filesystem::path ListFileName(const std::filesystem::path& dataFolder, TCustomerList list) {
  return dataFolder / ListFile(list).Name;
}

std::vector<std::string> ReadListFile(const std::filesystem::path& file) {
  // Binary mode keeps the bytes as stored; newline translation could upset the two-byte pairs of
  // UTF-16.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw EInOutError("Cannot open file \"" + Utf8ToAnsi(file.string()) + "\"", ekMissingFile);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  if (in.bad()) throw EInOutError("Cannot read file \"" + Utf8ToAnsi(file.string()) + "\"");
  return SplitLines(AnsiText(bytes));
}

void WriteMissingListFiles(const std::filesystem::path& dataFolder) {
  std::error_code ignored;
  // An error here is not reported by itself: without the folder, opening the first file below
  // fails, and that throws.
  std::filesystem::create_directories(dataFolder, ignored);
  for (TCustomerList list : kAllLists) {
    const std::filesystem::path file = ListFileName(dataFolder, list);
    if (std::filesystem::exists(file)) continue;
    std::string text;
    for (const char* entry : ListFile(list).Entries) text += Utf8ToAnsi(entry) + "\r\n";
    std::ofstream out(file, std::ios::binary);
    out << text;
    // Closing flushes the buffer, so a full disk shows in the stream state tested next.
    out.close();
    if (!out) {
      std::filesystem::remove(file, ignored);  // a cut file would pass for a list next time
      throw EInOutError("Cannot create file \"" + Utf8ToAnsi(file.string()) + "\"");
    }
  }
}
