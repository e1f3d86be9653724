// The words of the description grammar and of the definition loader as
// atoms: tag keywords, instruction names and the attributes they read.
// Interned on first use, together with the property words of a VAR (its head
// keeps only attribute names that are atoms); the ids stay for the life of
// the atom table.
#pragma once

#include <cstdint>

struct DESCRIPTION_ATOMS {
    // Tags.
    uint32_t instruction;     // "_PI_"
    uint32_t dict;
    uint32_t defineElement;   // "DEFINE_ELEMENT"
    uint32_t elementTemplate; // "ELEMENT_TEMPLATE"
    uint32_t event;           // "EVENT"
    uint32_t fontType;        // "FONTTYPE"
    uint32_t header;          // "HEADER"
    uint32_t list;
    uint32_t layerTemplate;   // "LAYER_TEMPLATE"
    uint32_t layer;           // "LAYER"
    uint32_t modify;
    uint32_t observer;        // "OBSERVER"
    uint32_t state;
    uint32_t style;           // "STYLE"
    uint32_t attributeTemplate;  // "TEMPLATE"
    uint32_t userlist;
    uint32_t var;             // "VAR"
    uint32_t views;
    uint32_t lscript;
    uint32_t onCreate;        // "ONCREATE"
    // Attributes and values.
    uint32_t call;            // "CALL"
    uint32_t value;           // "VALUE"
    uint32_t classList;       // "CLASS"
    uint32_t binding;         // "BINDING"
    uint32_t start;           // "START"
    uint32_t started;         // "STARTED"
    uint32_t condition;
    uint32_t override;        // "OVERRIDE"
    // Instructions.
    uint32_t ifWord;
    uint32_t elseWord;
    uint32_t elsifWord;
    uint32_t endWord;
    uint32_t enable;          // "ENABLE"
    uint32_t disable;         // "DISABLE"
    // Modify.
    uint32_t insert;
    uint32_t remove;
    uint32_t into;
    uint32_t before;
    uint32_t after;
    uint32_t firstChild;      // "first_child"
    uint32_t lastChild;       // "last_child"
    uint32_t element;
    // Font types.
    uint32_t font;            // "FONT"
    uint32_t color;           // "COLOR"
    uint32_t color2;          // "COLOR2"
    uint32_t emptyColor;      // "EMPTYCOLOR"
    uint32_t color3;          // "COLOR3"
    uint32_t valueColor;      // "VALUECOLOR"
    uint32_t fontSize;        // "FONTSIZE"
    uint32_t fontAspect;      // "FONTASPECT"
    uint32_t fontBold;        // "FONTBOLD"
    uint32_t fontItalic;      // "FONTITALIC"
};

const DESCRIPTION_ATOMS& GetDescriptionAtoms();
