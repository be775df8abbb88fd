/* Drops the unwind tables that the C run time's objects bring along. Nothing
   in the module registers or reads them: it is linked without the compiler's
   start files (which would register them) and without an unwinder. Added to
   GNU ld's own script, ahead of the section that would keep them. */
SECTIONS
{
  /DISCARD/ : { *(.eh_frame) }
}
INSERT BEFORE .text;
