; The sorts and function symbols of the SMT-LIB 2.6 standard theory Reals
; (smt-lib.org, Theories: Reals), in the standard's order, written for varnu
; in the theory-declaration syntax. Only the declarations are kept. The set
; and order of the declarations decide the numbers of fresh variables in
; varnu's output, so change them only together with the expected outputs.
(theory Reals
 :smt-lib-version 2.6
 :sorts ((Real 0))
 :funs ((NUMERAL Real)
        (DECIMAL Real)
        (- Real Real)
        (- Real Real Real :left-assoc)
        (+ Real Real Real :left-assoc)
        (* Real Real Real :left-assoc)
        (/ Real Real Real :left-assoc)
        (<= Real Real Bool :chainable)
        (< Real Real Bool :chainable)
        (>= Real Real Bool :chainable)
        (> Real Real Bool :chainable)
       )
)
