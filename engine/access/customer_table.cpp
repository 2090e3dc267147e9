// The customer table's columns.
#include "engine/access/customer_table.h"

// Supplies the column definitions of the customer table as one shared list, built on the first
// call and returned by reference from then on. Small helpers fix the kind of a column, so an entry
// gives only its name and, for text, its width; dates and amounts carry size 0.
const std::vector<TFieldDef>& CustomerColumns() {
  auto text = [](const char* name, int32_t size) { return TFieldDef{name, ftString, size}; };
  auto date = [](const char* name) { return TFieldDef{name, ftDate, 0}; };
  auto money = [](const char* name) { return TFieldDef{name, ftCurrency, 0}; };
  // Static, so the returned reference stays valid after the call. The sequence of entries is the
  // column order, so a new entry in the middle shifts those after it. Widths also limit the form
  // of a value: CPF holds 11 bare digits, while the punctuated form has 14 characters, and CEP
  // holds 8, one less than 01310-100 needs.
  static const std::vector<TFieldDef> columns = {
      text("NOVO", 1),          text("CPF", 11),           text("RG", 15),          text("SERPENS", 25),
      text("NOME", 45),         text("TELEFONE", 15),      text("CELULAR", 15),     date("NASCIMENTO"),
      text("NATURAL", 25),      text("BANCO", 45),         date("EMISSAO"),         text("UF", 2),
      text("PAI", 45),          text("MAE", 45),           text("ENDERECO", 45),    text("BAIRRO", 45),
      text("NUM", 6),           text("COMPLEM", 25),       text("CIDADE", 30),      text("MUNICIPIO", 30),
      text("ESTADO", 2),        text("CEP", 8),            text("CARGO", 45),       text("MATRICULA", 8),
      text("ANONASCIME", 4),    text("ORGAO", 40),         text("ENDTRAB", 180),    text("MATSIAPE", 15),
      text("MATINSTIT", 15),    text("NB", 15),            text("BANCOEPOS", 45),   text("AGENCIA", 15),
      text("CONTA", 15),        text("TEMPODECONTA", 4),   text("CONSULTOR", 45),   money("MARGEM"),
      text("SENHACONSI", 10),   text("USUARIO", 20),       text("SENHAUSU", 10),    text("EMAIL", 45),
      text("REF01", 80),        text("NOMEREF01", 45),     text("REF02", 80),       text("NOMEREF02", 45),
      text("REF03", 80),        text("NOMEREF03", 45),     date("DATACAD"),         date("ULTDATALT"),
      text("TIPOEMPRESTIMO", 25), text("FUNCIONARIOPU", 25), {"OBS", ftMemo, 0},    text("ESTADOCIVIL", 25),
      text("SEXO", 1),          text("TIPORESIDEN", 10),   money("SALBRUTO"),       money("SALLIQUIDO"),
      money("VALORSOLICITADO"), money("PARCELA"),          text("PRAZO", 2),        text("TEMPORESIDEN", 2),
      date("ADMISSAO"),         text("SETOR", 45),         text("TELCOMERCIAL", 25),
  };
  return columns;
}
