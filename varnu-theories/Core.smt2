; The sorts and function symbols of the SMT-LIB 2.6 standard theory Core
; (smt-lib.org, Theories: Core), in the standard's order, written for varnu
; in the theory-declaration syntax. Only the declarations are kept. The set
; and order of the declarations decide the numbers of fresh variables in
; varnu's output, so change them only together with the expected outputs.
(theory Core
 :smt-lib-version 2.6
 :sorts ((Bool 0))
 :funs ((true Bool)
        (false Bool)
        (not Bool Bool)
        (=> Bool Bool Bool :right-assoc)
        (and Bool Bool Bool :left-assoc)
        (or Bool Bool Bool :left-assoc)
        (xor Bool Bool Bool :left-assoc)
        (par (A) (= A A Bool :chainable))
        (par (A) (distinct A A Bool :pairwise))
        (par (A) (ite Bool A A A))
       )
)
