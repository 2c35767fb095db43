; The sorts and function symbols of the SMT-LIB 2.6 standard theory Ints
; (smt-lib.org, Theories: Ints), in the standard's order, written for varnu
; in the theory-declaration syntax. Only the declarations are kept. The set
; and order of the declarations decide the numbers of fresh variables in
; varnu's output, so change them only together with the expected outputs.
(theory Ints
 :smt-lib-version 2.6
 :sorts ((Int 0))
 :funs ((NUMERAL Int)
        (- Int Int)
        (- Int Int Int :left-assoc)
        (+ Int Int Int :left-assoc)
        (* Int Int Int :left-assoc)
        (div Int Int Int :left-assoc)
        (mod Int Int Int)
        (abs Int Int)
        (<= Int Int Bool :chainable)
        (< Int Int Bool :chainable)
        (>= Int Int Bool :chainable)
        (> Int Int Bool :chainable)
       )
)
