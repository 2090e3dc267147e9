// The customer generator: names, documents, addresses and amounts drawn from
// small lists of real Brazilian names, cities, banks and public bodies.
#include "sample/customer_generator.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "platform/sys/calendar.h"
#include "platform/text/ansi.h"

namespace {

// Builds customers from fixed word lists and one random stream. Next first draws the facts that
// several columns share, such as home city, surnames, birth date and pay, then fills the columns
// in table order through small helpers for digits, CPFs, amounts and telephones. Every draw
// advances FRandom, so the number and order of draws are part of the result: an extra draw changes
// what follows it for the same seed. Literals here are UTF-8 and become Windows-1252 as they are
// stored in a column, with empty text stored as null.
struct TCity {
  const char* Name;
  const char* State;
  // Goes between the parentheses in Phone, so a customer's telephones match the home city.
  const char* Ddd;
  // Two or three digits; Next adds random ones up to eight in all, six after "01" and five after
  // "690".
  const char* CepPrefix;
};

// Pick uses the array's length as its range, so adding, removing or reordering entries, here or in
// the other lists it draws from, changes the customers a seed gives.
const TCity kCities[] = {
    {"SÃO PAULO", "SP", "11", "01"},      {"CAMPINAS", "SP", "19", "13"},       {"RIO DE JANEIRO", "RJ", "21", "20"},
    {"NITERÓI", "RJ", "21", "24"},        {"BELO HORIZONTE", "MG", "31", "30"}, {"UBERLÂNDIA", "MG", "34", "38"},
    {"SALVADOR", "BA", "71", "40"},       {"FEIRA DE SANTANA", "BA", "75", "44"}, {"RECIFE", "PE", "81", "50"},
    {"OLINDA", "PE", "81", "53"},         {"FORTALEZA", "CE", "85", "60"},      {"NATAL", "RN", "84", "59"},
    {"JOÃO PESSOA", "PB", "83", "58"},    {"MACEIÓ", "AL", "82", "57"},         {"ARACAJU", "SE", "79", "49"},
    {"TERESINA", "PI", "86", "64"},       {"SÃO LUÍS", "MA", "98", "65"},       {"BELÉM", "PA", "91", "66"},
    {"MANAUS", "AM", "92", "690"},        {"PORTO VELHO", "RO", "69", "768"},   {"RIO BRANCO", "AC", "68", "699"},
    {"MACAPÁ", "AP", "96", "689"},        {"BOA VISTA", "RR", "95", "693"},     {"PALMAS", "TO", "63", "770"},
    {"GOIÂNIA", "GO", "62", "74"},        {"ANÁPOLIS", "GO", "62", "75"},       {"BRASÍLIA", "DF", "61", "70"},
    {"CUIABÁ", "MT", "65", "78"},         {"CAMPO GRANDE", "MS", "67", "79"},   {"CURITIBA", "PR", "41", "80"},
    {"LONDRINA", "PR", "43", "86"},       {"FLORIANÓPOLIS", "SC", "48", "88"},  {"JOINVILLE", "SC", "47", "89"},
    {"PORTO ALEGRE", "RS", "51", "90"},   {"CAXIAS DO SUL", "RS", "54", "95"},  {"VITÓRIA", "ES", "27", "29"},
};

const char* const kMaleNames[] = {"JOSÉ", "JOÃO", "ANTÔNIO", "FRANCISCO", "CARLOS", "PAULO", "PEDRO", "LUCAS",
                                  "LUIZ", "MARCOS", "RAIMUNDO", "SEBASTIÃO", "MÁRCIO", "FÁBIO", "ANDRÉ", "RAFAEL"};
const char* const kFemaleNames[] = {"MARIA", "ANA", "FRANCISCA", "ANTÔNIA", "ADRIANA", "JULIANA", "MÁRCIA",
                                    "FERNANDA", "PATRÍCIA", "ALINE", "SANDRA", "CONCEIÇÃO", "LÚCIA", "BEATRIZ"};
const char* const kSurnames[] = {"SILVA", "SANTOS", "OLIVEIRA", "SOUZA", "RODRIGUES", "FERREIRA", "ALVES",
                                 "PEREIRA", "LIMA", "GOMES", "COSTA", "RIBEIRO", "MARTINS", "CARVALHO", "ARAÚJO",
                                 "MELO", "BARBOSA", "ROCHA", "DIAS", "NASCIMENTO", "ANDRADE", "MOREIRA", "NUNES",
                                 "MARQUES", "MACHADO", "MENDES", "FREITAS", "CARDOSO", "RAMOS", "GONÇALVES"};
const char* const kStreets[] = {"RUA DAS FLORES", "AVENIDA BRASIL", "RUA SETE DE SETEMBRO", "RUA XV DE NOVEMBRO",
                                "AVENIDA GETÚLIO VARGAS", "RUA TIRADENTES", "RUA DOM PEDRO II",
                                "AVENIDA SANTOS DUMONT", "RUA SÃO JOÃO", "TRAVESSA DA CONCEIÇÃO",
                                "RUA BARÃO DO RIO BRANCO", "AVENIDA JUSCELINO KUBITSCHEK"};
const char* const kDistricts[] = {"CENTRO", "JARDIM AMÉRICA", "VILA NOVA", "BOA VISTA", "SANTA CRUZ", "SÃO JOSÉ",
                                  "LIBERDADE", "PARQUE INDUSTRIAL", "BELA VISTA", "CIDADE NOVA"};
const char* const kComplements[] = {"APTO 101", "CASA 2", "BLOCO B", "FUNDOS", "SALA 3", "APTO 1204"};
const char* const kBanks[] = {"BANCO DO BRASIL", "CAIXA ECONÔMICA FEDERAL", "BRADESCO", "ITAÚ UNIBANCO",
                              "SANTANDER", "BANRISUL", "BANCO PAN", "BMG", "BANCO DAYCOVAL", "SICOOB"};
const char* const kBodies[] = {"INSS", "MINISTÉRIO DA SAÚDE", "SECRETARIA DE EDUCAÇÃO", "PREFEITURA MUNICIPAL",
                               "POLÍCIA MILITAR", "EXÉRCITO BRASILEIRO", "TRIBUNAL DE JUSTIÇA",
                               "UNIVERSIDADE FEDERAL", "CORREIOS", "GOVERNO DO ESTADO"};
const char* const kJobs[] = {"PROFESSOR", "AGENTE ADMINISTRATIVO", "ENFERMEIRO", "TÉCNICO JUDICIÁRIO", "SOLDADO",
                             "AUXILIAR DE SERVIÇOS GERAIS", "ANALISTA", "MOTORISTA", "MÉDICO", "ASSISTENTE SOCIAL"};
const char* const kDepartments[] = {"RECURSOS HUMANOS", "ADMINISTRAÇÃO", "FINANCEIRO", "ATENDIMENTO",
                                    "ENSINO FUNDAMENTAL", "SAÚDE", "PROTOCOLO", "TRANSPORTE"};
const char* const kBrokers[] = {"CARLOS ALBERTO MENDES", "ANA PAULA RODRIGUES", "JOSÉ ROBERTO LIMA",
                                "FERNANDA COSTA", "MÁRIO SÉRGIO DIAS"};
const char* const kKin[] = {"MÃE", "IRMÃ", "TIA", "PRIMA", "AMIGA", "VIZINHA"};  // references are women
const char* const kMarital[] = {"Solteiro", "Casado", "Divorciado", "Viúvo", "Outros"};
const char* const kStatus[] = {"C", "N", "R", "V"};
// Repeating an entry weights the draw: CONSIGNACAO fills three of five places and so comes up
// about 60 percent of the time.
const char* const kLoanKinds[] = {"CONSIGNACAO", "CONSIGNACAO", "CONSIGNACAO", "PESSOAL", "REFINANCIAMENTO"};
const char* const kMailHosts[] = {"gmail.com", "hotmail.com", "yahoo.com.br", "uol.com.br", "bol.com.br"};
// Next divides by the chosen term to get the instalment, so zero must not be listed.
const int kTerms[] = {6, 12, 18, 24, 36, 48, 60, 70};
const char* const kNotes[] = {
    "Cliente solicitou contato após as 18h.",
    "Documentos pendentes: comprovante de residência e contracheque.",
    "Indicado por \"SEU JOÃO\", parente do titular.",
    "Refinanciamento aprovado.\r\nAguardando assinatura do contrato.",
    "Margem comprometida com outro banco; reavaliar em 90 dias.",
};

// The parts joined. A braced list evaluates its parts in order, which keeps
// the random draws inside them in a fixed order too.
std::string Cat(std::initializer_list<std::string> parts) {
  std::string joined;
  for (const std::string& part : parts) joined += part;
  return joined;
}

// The Windows-1252 text of a UTF-8 literal.
std::string Ansi(std::string_view utf8) { return Utf8ToAnsi(utf8); }

// A name in lower case without accents, for e-mail addresses.
std::string MailName(std::string_view utf8) {
  // Both strings hold 24 characters and are matched by position, so they must be changed together.
  // The accented one is converted first because in Windows-1252 each letter is a single byte,
  // which lets find give an index that fits plain; in UTF-8 these letters take two bytes each.
  static const std::string accented = Ansi("ÀÁÂÃÄÇÈÉÊËÌÍÎÏÑÒÓÔÕÖÙÚÛÜ");
  static const std::string plain = "aaaaaceeeeiiiinooooouuuu";
  std::string name;
  for (char c : Ansi(utf8)) {
    const size_t at = accented.find(c);
    // For "JOÃO", "Ã" is found at index 3 and becomes "a", while the other letters are only
    // lowered, giving "joao".
    name += at == std::string::npos ? AnsiLowerChar(c) : plain[at];
  }
  return name;
}

// The two check digits of the first nine digits of a CPF.
std::string CpfCheckDigits(std::string_view nine) {
  std::string digits(nine);
  // The second round runs over ten digits, because the first check digit has been appended and
  // counts towards the second.
  for (int round = 0; round < 2; ++round) {
    int sum = 0;
    // The weights fall from here to 2 at the last digit: 10 to 2 in the first round, 11 to 2 in
    // the second.
    const int weight = static_cast<int>(digits.size()) + 1;
    for (size_t i = 0; i < digits.size(); ++i) sum += (digits[i] - '0') * (weight - static_cast<int>(i));
    // For 123456789 the first sum is 210, and 2100 % 11 is 10, which does not fit one digit and is
    // written as 0. The second sum is 255, and 2550 % 11 is 9, so the check digits are "09".
    const int rest = sum * 10 % 11;
    digits += static_cast<char>('0' + (rest == 10 ? 0 : rest));
  }
  return digits.substr(9);
}

}  // namespace

bool IsValidCpf(std::string_view cpf) {
  // Only bare digits pass; a CPF written with dots and a dash is 14 characters long and fails
  // here. The length and digit tests must come before the check digits, whose arithmetic assumes
  // nine decimal digits.
  if (cpf.size() != 11) return false;
  for (char c : cpf)
    if (c < '0' || c > '9') return false;
  return CpfCheckDigits(cpf.substr(0, 9)) == cpf.substr(9);
}

// Leading zeros are possible and kept, which is why the result is text and not a number. Each
// digit costs one draw.
std::string TCustomerGenerator::Digits(int count) {
  std::string digits;
  for (int i = 0; i < count; ++i) digits += static_cast<char>('0' + Below(10));
  return digits;
}

std::string TCustomerGenerator::Cpf() {
  // Kept in a variable because the same nine digits are needed twice; a second call to Digits
  // would draw different ones.
  const std::string nine = Digits(9);
  return nine + CpfCheckDigits(nine);
}

double TCustomerGenerator::Amount(double low, double high) {
  // Counts in whole cents so that both ends can be reached. For 1412 to 18000 it is 141200 plus a
  // draw below 1658801, so 1412.00 to 18000.00. The high end must not lie below the low one.
  const double cents = std::round(low * 100) + static_cast<double>(Below(static_cast<uint64_t>((high - low) * 100) + 1));
  return cents / 100;
}

std::string TCustomerGenerator::Phone(const char* ddd, bool mobile) {
  // Drawn in a statement of its own, ahead of the last four digits. A mobile number has nine
  // digits starting with 9, a fixed line eight starting with 3.
  const std::string prefix = mobile ? "9" + Digits(4) : "3" + Digits(3);
  return Cat({"(", ddd, ") ", prefix, "-", Digits(4)});
}

TCustomer TCustomerGenerator::Next() {
  const bool female = Chance(50);
  const std::string first = female ? Pick(kFemaleNames) : Pick(kMaleNames);
  // The customer bears both surnames, the mother's first; the father's name ends in the second and
  // the mother's name contains the first, so the family agrees across columns.
  const std::string motherSurname = Pick(kSurnames), fatherSurname = Pick(kSurnames);
  const TCity& home = Pick(kCities);
  // The other 30 percent draw from the whole list and may still hit the home city.
  const TCity& birthPlace = Chance(70) ? home : Pick(kCities);
  // Decides a group of columns together: a pensioner has no job, department or second employment
  // date but gets two extra numbers, which stay null for everyone else.
  const bool pensioner = Chance(20);
  const int32_t birth = DayBetween(EncodeDayNumber(1945, 1, 1), EncodeDayNumber(2002, 12, 31));
  // Registered as an adult, the identity card issued and the job taken
  // between coming of age and registering.
  const int32_t adult = birth + 18 * 365;
  // The range cannot be reversed: the latest birth, 31 December 2002, plus 18 * 365 days falls in
  // December 2020, well before the end of 2024. Moving either limit must keep that so, since
  // DayBetween takes a remainder by the length of the range.
  const int32_t registered =
      DayBetween(std::max(adult, EncodeDayNumber(2012, 1, 1)), EncodeDayNumber(2024, 12, 31));
  int birthYear, month, day;
  DecodeDayNumber(birth, birthYear, month, day);
  const double gross = Amount(1412, 18000);
  // Multiplying by a whole percentage from 70 to 90 gives the net amount in cents, which round
  // makes exact: 2000.00 at 75 percent is 150000 cents, so 1500.00.
  const double net = std::round(gross * (70 + static_cast<double>(Below(21)))) / 100;
  // Whole hundreds from 1000 to 49900.
  const double requested = static_cast<double>(10 + Below(490)) * 100;
  const int term = Pick(kTerms);
  const std::string body = Pick(kBodies);
  auto reference = [&] { return Cat({Pick(kFemaleNames), " ", Pick(kSurnames), " (", Pick(kKin), ")"}); };

  auto text = [](const std::string& utf8) -> TCustomerValue {
    if (utf8.empty()) return std::monostate{};
    return Ansi(utf8);
  };
  // The text is an argument and so is built before Chance is asked; its draws are spent even when
  // the column ends up null.
  auto maybe = [&](int percent, const std::string& utf8) { return text(Chance(percent) ? utf8 : std::string()); };
  auto date = [](int32_t dayNumber) -> TCustomerValue { return TDayNumber{dayNumber}; };
  const TCustomerValue none;

  // A value's position is its column, so this list must keep the order of CustomerColumns(). Being
  // braced, it also evaluates from top to bottom, which fixes the order of the draws. The
  // instalment adds 1.8 percent of the requested sum per month of the term: 1200 over 12 months is
  // 1200 * 1.216 / 12, or 121.60.
  TCustomer customer = {
      text(Pick(kStatus)),
      text(Cpf()),
      text(Digits(7 + static_cast<int>(Below(3)))),
      text(pensioner ? "PENSIONISTA" : "SERVIDOR"),
      text(first + " " + motherSurname + " " + fatherSurname),
      maybe(60, Phone(home.Ddd, false)),
      maybe(90, Phone(home.Ddd, true)),
      date(birth),
      text(birthPlace.Name),
      text(Pick(kBanks)),
      date(DayBetween(adult, registered)),
      text(birthPlace.State),
      maybe(85, std::string(Pick(kMaleNames)) + " " + fatherSurname),
      text(Cat({Pick(kFemaleNames), " ", motherSurname, " ", Pick(kSurnames)})),
      text(Pick(kStreets)),
      text(Pick(kDistricts)),
      maybe(95, std::to_string(1 + Below(3000))),
      maybe(30, Pick(kComplements)),
      text(home.Name),
      text(home.Name),
      text(home.State),
      text(home.CepPrefix + Digits(8 - static_cast<int>(std::string_view(home.CepPrefix).size()))),
      text(pensioner ? "" : Pick(kJobs)),
      maybe(80, Digits(7)),
      text(std::to_string(birthYear)),
      text(body),
      maybe(70, Cat({Pick(kStreets), ", ", std::to_string(1 + Below(2000)), " - ", home.Name})),
      text(!pensioner && Chance(40) ? Digits(7) : ""),
      text(pensioner ? Digits(7) : ""),
      text(pensioner ? Digits(10) : ""),
      text(Pick(kBanks)),
      text(Cat({Digits(4), "-", Digits(1)})),
      text(Cat({Digits(5 + static_cast<int>(Below(3))), "-", Digits(1)})),
      text(std::to_string(1 + Below(30))),
      text(Pick(kBrokers)),
      std::round(net * 35) / 100,
      none,
      none,
      none,
      maybe(70, Cat({MailName(first), ".", MailName(fatherSurname), std::to_string(Below(100)), "@", Pick(kMailHosts)})),
      text(Phone(home.Ddd, true)),
      text(reference()),
      maybe(60, Phone(home.Ddd, Chance(50))),
      text(""),
      maybe(30, Phone(home.Ddd, Chance(50))),
      text(""),
      date(registered),
      date(registered + static_cast<int32_t>(Below(366))),
      text(Pick(kLoanKinds)),
      none,
      maybe(10, Pick(kNotes)),
      text(Pick(kMarital)),
      text(female ? "F" : "M"),
      text(Chance(60) ? "Própria" : "Alugada"),
      gross,
      net,
      requested,
      std::round(requested * (1 + 0.018 * term) / term * 100) / 100,
      text(std::to_string(term)),
      text(std::to_string(1 + Below(40))),
      pensioner ? none : date(DayBetween(adult, registered)),
      text(pensioner ? "" : Pick(kDepartments)),
      maybe(50, Phone(home.Ddd, false)),
  };
  // A second and third reference only with their telephones.
  for (int ref : {42, 44}) customer[ref + 1] = std::holds_alternative<std::string>(customer[ref]) ? text(reference()) : none;
  // Elements 43 and 45 were null in the list and are settled only now, since each depends on the
  // telephone just before it. Inserting a column ahead of them means moving the 42 and 44 in the
  // loop as well.
  return customer;
}
