print(27182)
