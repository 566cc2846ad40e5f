// Lines 3, 4 and 6 cite a number that has a name in res/; the check must report them, and
// none of the quantities below them.
// Opens the file on 57601.
int open(); /* the command 57601 */
/* A block comment
   that cites 57601 on its second line. */
// Quantities: 57601/100 of a second, a 57601-slot table, 57601 frames, and an offset:
int offset; // 57601
